/*
 * Reads a found file as one unbroken run of sectors from its start sector, and saves it to disk.
 * ReadChunk is the core: it turns a byte position into sectors, and both saving, by way of
 * ReadChunks, and TRawStream read through it. The position lives in a TRawFileReader and not in
 * the file, so several readers of one file do not move each other. SaveTo either parses the file
 * in memory and writes only up to its true end, or copies it straight and runs the end detection
 * on the written file. Warnings and cancelling follow the shared SaveContext.
 */
#include "engine/rawscan/rawfile.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <vector>

#include "core/debugbox.h"
#include "core/fileattr.h"
#include "core/mainsurface.h"
#include "core/msgbox.h"
#include "core/pathutil.h"
#include "core/placeholders.h"
#include "core/shelltypes.h"
#include "core/statusdlg.h"
#include "core/stream.h"
#include "core/streamstring.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "core/treesink.h"
#include "engine/devices/device.h"
#include "engine/model/customdrive.h"
#include "engine/model/itemicon.h"
#include "engine/model/savecontext.h"
#include "engine/model/savedfile.h"
#include "engine/rawscan/imagedetection.h"

namespace {

std::u16string Number(int64_t value) { return Utf8ToUtf16(std::to_string(value)); }

std::u16string ConditionText(TItemCondition condition) {
  switch (condition) {
    case icGood: return Translate("good");
    case icPoor: return Translate("poor");
    case icFair: return Translate("fair");
    default: return Translate("unknown");
  }
}

// Shows a read or write failure of a save, unless the save ignores them.
void Warn(const std::u16string& text) {
  if (!SaveContext.IgnoreWriteErrors) ShowMessageBox(text, u"", MsgKind::Warning);
}

// True when the save's progress dialog was cancelled.
bool SaveCancelled() { return SaveContext.StatusDialog && SaveContext.StatusDialog->Cancel; }

}  // namespace

std::u16string TRawFile::GetReportLine() {
  std::u16string typeName;
  GetFileTypeName(GetName(), 0, typeName);
  // The size is given in units of 1024 bytes, rounded up: 1 and 1024 bytes both give 1, and 1025
  // gives 2. A negative size counts as 0.
  return Utf8ToUtf16(StrFormat("%-20.20s  %10llu     %15llu  %-20.20s", Utf16ToUtf8(GetName()).c_str(),
                               static_cast<unsigned long long>((std::max<int64_t>(Size, 0) + 1023) / 1024),
                               static_cast<unsigned long long>(StartSector), Utf16ToUtf8(typeName).c_str()));
}

void TRawFile::Assign(const TCustomItem* source) {
  TCustomFile::Assign(source);
  // From an item of another kind only the base fields are taken; the start sector and extension
  // stay as they were.
  if (const auto* raw = dynamic_cast<const TRawFile*>(source)) {
    StartSector = raw->StartSector;
    Extension = raw->Extension;
  }
}

bool TRawFile::LoadFromStream(TStream& stream) {
  if (!TCustomFile::LoadFromStream(stream)) return false;
  try {
    StartSector = static_cast<int64_t>(stream.ReadU64());
    // Read into a local first, so a failed read leaves Extension unchanged; StartSector has
    // already been replaced by then.
    std::string extension;
    if (!ReadStringFromStream(stream, extension)) return false;
    Extension = extension;
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TRawFile.LoadFromStream: %s", e.what()), 2);
    return false;
  }
  return true;
}

bool TRawFile::SaveToStream(TStream& stream) {
  if (!TCustomFile::SaveToStream(stream)) return false;
  try {
    // The order, base fields, then sector, then extension, must stay the same as in
    // LoadFromStream, or stored files can no longer be read back.
    stream.WriteU64(static_cast<uint64_t>(StartSector));
    if (!WriteStringToStream(stream, Extension)) return false;
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TRawFile.SaveToStream: %s", e.what()), 2);
    return false;
  }
  return true;
}

void TRawFile::UpdateTreeItem(ITreeNode& node) {
  try {
    std::u16string typeName;
    node.SetImageIndex(GetItemIconIndex(this, typeName));
    node.SetCell(0, GetName());
    node.SetCell(1, Number(Size));
    node.SetCell(2, u"");
    node.SetCell(3, Number(StartSector));
    node.SetCell(4, ConditionText(Condition));
    node.SetCell(5, typeName);
    node.SetCell(6, u"");
    node.SetCell(7, u"");
    node.SetCell(8, GetLocation());
    node.SetData(this);
  } catch (const std::exception& e) {
    DebugException("TRawDirectory.UpdateTreeItem", e);
  }
}

std::unique_ptr<TStream> TRawFile::CreateStream(bool) {
  if (!Drive || !Drive->Device) return nullptr;
  // The stream keeps a plain pointer to this file, so the file must outlive it.
  return std::make_unique<TRawStream>(this);
}

TRawFileReader TRawFile::OpenReader() const {
  TRawFileReader reader;
  reader.StartSector = StartSector;
  // The reader holds its own copy of the size, so a later change of the file's size does not reach
  // a reader that is already open.
  reader.Size = std::max<int64_t>(Size, 0);
  return reader;
}

void TRawFile::SetReaderPosition(TRawFileReader& reader, int64_t value) {
  // A position outside the file, the size itself included, is ignored and the reader stays where
  // it was; Seek relies on this.
  if (value >= 0 && value < reader.Size) reader.Position = value;
}

// Reads up to count bytes at the reader's position and moves it on. Fewer bytes come back near the
// end of the file, and exactly at the end the call succeeds with 0 bytes, so callers must treat 0
// as the end. After a failure *bytesRead and the position still cover the runs copied before it.
bool TRawFile::ReadChunk(TRawFileReader& reader, uint8_t* buffer, uint32_t count, uint32_t* bytesRead) {
  *bytesRead = 0;
  if (reader.Position >= reader.Size) return reader.Position == reader.Size;
  try {
    if (!Drive || !Drive->Device || Drive->Device->BytesPerSector == 0) return false;
    const int64_t bps = Drive->Device->BytesPerSector;
    const int64_t n = std::min<int64_t>(reader.Size - reader.Position, count);
    // With 512-byte sectors, start sector 100, position 1000 and 600 bytes to read, within is 488,
    // first is 101 and sectors is (488 + 600 + 511) / 512 = 3: the parts taken are 24, 512 and 64
    // bytes.
    const int64_t within = reader.Position % bps;
    const int64_t first = reader.StartSector + reader.Position / bps;
    const int64_t sectors = (within + n + bps - 1) / bps;
    // Sectors can only be read whole, so they land here first and the wanted part is copied out.
    // The buffer holds one run at most and is used again for the next.
    reader.Sectors.resize(static_cast<size_t>(std::min<int64_t>(sectors, kMaxSectorsPerRead) * bps));
    int64_t copied = 0;
    for (int64_t index = 0; index < sectors;) {
      // Whole runs of sectors in one read (the device retries a failed run
      // sector by sector and asks about the bad one).
      int64_t run = std::min<int64_t>(sectors - index, kMaxSectorsPerRead);
      // Sectors past the device's end are never read (nor offered to be
      // ignored): the chunk ends before them and fails.
      const int64_t readable = Drive->Device->TotalSec - Drive->PartOfs - (first + index);
      const bool pastEnd = run > readable;
      if (pastEnd) run = readable;
      // Zero or negative when the run would begin at or behind the device's end.
      if (run <= 0) return false;
      if (!Drive->ReadSec(static_cast<uint32_t>(run), reader.Sectors.data(), true, first + index)) return false;
      // Only the first run can begin in the middle of a sector.
      const int64_t from = index == 0 ? within : 0;
      // The second limit cuts off the unused tail of the last sector: three sectors of 512 bytes
      // from offset 488 hold 1048 bytes, of which only the 600 wanted are copied.
      const int64_t available = std::min<int64_t>(run * bps - from, n - copied);
      std::copy_n(reader.Sectors.data() + from, available, buffer + copied);
      copied += available;
      reader.Position += available;
      *bytesRead = static_cast<uint32_t>(copied);
      index += run;
      if (pastEnd) return false;
    }
    return true;
  } catch (const std::exception& e) {
    DebugException("TRawFile.ReadChunk", e);
    return false;
  }
}

namespace {

// Camera files up to this size are read whole before they are written.
constexpr int64_t kMaxParsedInMemory = 64 << 20;

}  // namespace

bool TRawFile::SaveTo(const std::string& targetFolder) {
  std::string folder = targetFolder;
  if (folder.empty() || folder.back() != '/') folder += '/';
  const std::string path = folder + SavedFileName(GetName());
  const std::string name = Utf16ToUtf8(GetName());
  DebugOutput(StrFormat("TRawFile.SaveTo: Saving Raw file %s (sector: %lld, size: %lld) to %s...", name.c_str(),
                        static_cast<long long>(StartSector), static_cast<long long>(Size), folder.c_str()),
              2);
  TDevice* device = Drive ? Drive->Device : nullptr;
  // The earlier cache setting is put back at the end. The errors thrown below are caught inside
  // this method, so they reach that point as well.
  const bool cacheWas = device ? device->SetCacheEnabled(true) : false;
  bool result = false;
  try {
    // Checked before the target file is created, since writing to the medium being read could
    // overwrite the very data to be saved.
    if (device && device->DestinationOnSource(path)) throw std::runtime_error("the destination lies on the source");
    if (TStatusDialog* dialog = SaveContext.StatusDialog)
      dialog->SetTexts(u"", Translate("Saving files..."),
                       FillPlaceholders(Translate("File: %s"), {ShortenPath(Utf8ToUtf16(path), 30)}), u"", u"");
    TSavedFile out;
    if (!out.Create(folder, *this)) throw std::runtime_error("cannot create the target file");
    // A camera file of a size that fits memory is parsed before it is
    // written, so that only its bytes up to its true end are written.
    const TImageDetection::TRule rule = TImageDetection::RuleFor(path);
    // A file that was not copied whole is removed when out goes (TSavedFile).
    if (rule && Size > 0 && Size <= kMaxParsedInMemory) {
      if (CopyUpToTrueEnd(out, rule)) result = out.Finish(*this, faArchive);
    } else if (CopyInto(out)) {
      try {
        // The end detection works through the open file, never through its
        // path, which a link may have taken meanwhile.
        TImageDetection detection;
        detection.finishFile(out.Fd(), out.Path());
      } catch (...) {
        DebugOutput(StrFormat("TRawFile.SaveTo: IMGDET FINISHFILE EXCEPTION occured (file %s, sector %lld, size %lld)",
                              path.c_str(), static_cast<long long>(StartSector), static_cast<long long>(Size)),
                    1);
      }
      // Reached after a failed end detection too: that failure is only logged, and the copy counts
      // as saved when Finish succeeds.
      result = out.Finish(*this, faArchive);
    }
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TRawFile.SaveTo: EXCEPTION occured: %s at address: %p (file %s, sector %lld, destination %s)",
                          e.what(), static_cast<const void*>(this), name.c_str(), static_cast<long long>(StartSector),
                          folder.c_str()),
                1);
    result = false;
  }
  DebugOutput(StrFormat("TRawFSfile.SaveTo: done; result=%d", result ? 1 : 0), 2);
  if (device) device->SetCacheEnabled(cacheWas);
  return result;
}

// Hands the file to sink piece by piece, in order. It returns true only when all bytes were
// delivered; a read error, a sink that returns false or a cancel before the end gives false.
bool TRawFile::ReadChunks(const std::function<bool(const uint8_t*, uint32_t)>& sink) {
  TRawFileReader reader = OpenReader();
  // No more is asked for than the file needs, and at least 1 byte, so that an empty file does not
  // ask for a buffer of size 0.
  const TCopyBuffer copy(1, static_cast<uint32_t>(std::min<int64_t>(kSaveBufferSize, std::max<int64_t>(reader.Size, 1))));
  uint8_t* buffer = copy.data();
  const uint32_t bufferSize = copy.size();
  int64_t total = 0;
  while (reader.Size > 0) {
    uint32_t got = 0;
    if (!ReadChunk(reader, buffer, bufferSize, &got)) {
      const std::u16string deviceName = Drive && Drive->Device ? Drive->Device->Name : std::u16string();
      Warn(FillPlaceholders(Translate("Could not read source file! (device: %s, sector: %d, size: %d)"),
                            {deviceName, Number(StartSector), Number(Size)}));
      return false;  // a failed read never counts as saved, whatever it copied
    }
    if (!sink(buffer, got)) return false;
    total += got;
    // Comes before the cancel check, so a cancel that the window handles here takes effect in the
    // same turn.
    ProcessMainFormMessages();
    // Stopping at 0 bytes prevents an endless loop when no more data comes.
    if (got == 0 || total >= reader.Size || SaveCancelled()) break;
  }
  // An empty file skips the loop and succeeds with 0 >= 0. A cancel during the last chunk still
  // counts as complete.
  return total >= reader.Size;
}

bool TRawFile::CopyInto(TSavedFile& out) {
  return ReadChunks([&out](const uint8_t* data, uint32_t n) {
    if (out.Write(data, n)) return true;
    Warn(FillPlaceholders(Translate("Could not write to destination file: %s!"), {Utf8ToUtf16(out.Path())}));
    return false;
  });
}

bool TRawFile::CopyUpToTrueEnd(TSavedFile& out, TImageDetection::TRule rule) {
  TMemoryStream whole;
  // Reserved in one go, so the data is not moved repeatedly while the chunks are appended.
  whole.Data().reserve(static_cast<size_t>(std::max<int64_t>(Size, 0)));
  if (!ReadChunks([&whole](const uint8_t* data, uint32_t n) {
        whole.Data().insert(whole.Data().end(), data, data + n);
        return true;
      }))
    return false;
  // The full size stands unless the rule finds an earlier end, also when the rule throws. With
  // 5000 bytes read, a true end of 4200 writes 4200 bytes, while 0 or 6000 writes all 5000.
  auto size = static_cast<int64_t>(whole.Data().size());
  try {
    TImageDetection detection;
    (detection.*rule)(whole);
    // Only ever shorten: an end beyond the data means the file was found
    // short, and padding it would add bytes that are not its own.
    if (detection.TrueEnd > 0 && detection.TrueEnd < size) size = detection.TrueEnd;
  } catch (...) {
    DebugOutput(StrFormat("TRawFile.SaveTo: IMGDET EXCEPTION occured (file %s, sector %lld, size %lld)",
                          Utf16ToUtf8(GetName()).c_str(), static_cast<long long>(StartSector),
                          static_cast<long long>(Size)),
                1);
  }
  if (out.Write(whole.Data().data(), static_cast<size_t>(size))) return true;
  Warn(FillPlaceholders(Translate("Could not write to destination file: %s!"), {Utf8ToUtf16(out.Path())}));
  return false;
}

TRawStream::TRawStream(TRawFile* file) : file_(file), reader_(file->OpenReader()) {}

int64_t TRawStream::Read(void* buffer, int64_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count && reader_.Position < reader_.Size) {
    // ReadChunk takes a 32-bit count, so larger requests are split into pieces of at most 1 GiB.
    const uint32_t ask = static_cast<uint32_t>(std::min<int64_t>(count - done, 1 << 30));
    uint32_t got = 0;
    // A failed chunk makes the whole call return 0, whatever earlier pieces had copied.
    if (!file_->ReadChunk(reader_, out + done, ask, &got)) return 0;
    if (got == 0) break;
    done += got;
  }
  return done;
}

int64_t TRawStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = 0;
  if (origin == SeekOrigin::Current) base = reader_.Position;
  if (origin == SeekOrigin::End) base = reader_.Size;
  // Asking for the end reports the size, the usual way to learn a stream's length, and leaves the
  // position unchanged.
  if (origin == SeekOrigin::End && offset == 0) return reader_.Size;
  const int64_t target = base + offset;
  // A target outside the file is refused and the old position returned, so callers can tell by the
  // result. With size 1000 and position 200, moving on by 300 gives 500, while moving on by 900
  // stays at 200.
  TRawFile::SetReaderPosition(reader_, target);
  return reader_.Position;
}
