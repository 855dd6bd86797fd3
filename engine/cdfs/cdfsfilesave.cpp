// Saving a CD file into a folder as a saved file of the saving engine: the
// data of a volume's file with its modified time, or an audio track read
// raw and written as a WAVE file.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "core/debugbox.h"
#include "core/fileattr.h"
#include "core/mainsurface.h"
#include "core/msgbox.h"
#include "core/pathutil.h"
#include "core/placeholders.h"
#include "core/statusdlg.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "engine/cdfs/cdfsfile.h"
#include "engine/cdfs/wavwriter.h"
#include "engine/devices/device.h"
#include "engine/devices/localdevice.h"
#include "engine/model/savecontext.h"
#include "engine/model/savedfile.h"

namespace {

// Without a status dialog a save cannot be cancelled.
bool Cancelled() { return SaveContext.StatusDialog && SaveContext.StatusDialog->Cancel; }

std::string WithSlash(const std::string& folder) {
  return folder.empty() || folder.back() != '/' ? folder + '/' : folder;
}

// Shows a failure of the save in a warning box, unless the save ignores
// them.
void Warn(const std::u16string& text) {
  if (SaveContext.IgnoreWriteErrors) return;
  if (SaveContext.StatusDialog) SaveContext.StatusDialog->ResetTimeRemaining();
  ShowMessageBox(text, u"", MsgKind::Warning, mbOK);
}

void WarnWriteFailed(const std::string& path) {
  Warn(FillPlaceholders(Translate("Could not write to destination file: %s!"), {Utf8ToUtf16(path)}));
}

void WarnReadFailed(const TCDFSFile& file, int64_t copied) {
  // The device name stays empty when the file has no drive or the drive no device.
  const std::u16string device = file.Drive && file.Drive->Device ? file.Drive->Device->Name : std::u16string();
  Warn(FillPlaceholders(Translate("Could not read source file! (device: %s,  bytescopied %d, size: %d)"),
                        {device, Utf8ToUtf16(std::to_string(copied)), Utf8ToUtf16(std::to_string(file.Size))}));
}

}  // namespace

bool TCDFSFile::SaveTo(const std::string& targetFolder) {
  TCDFSDrive* drive = CDFSDrive();
  const std::string folder = WithSlash(targetFolder);
  DebugOutputTimed(StrFormat("TCDFSfile.SaveTo: Saving CDFS file/ audio track %s (LBA: %u, size: %lld, flags: %u) to "
                             "%s...",
                             Utf16ToUtf8(GetName()).c_str(), StartSector, static_cast<long long>(Size), Flags,
                             folder.c_str()),
                   1);
  if (!drive) return false;
  bool result = false;
  try {
    // Held until the try block is left, which covers the early return and exceptions as well as
    // the normal end.
    TDeviceCacheScope cache(drive->Device);
    // This path serves the status text and the destination check. SaveAudio and SaveData get the
    // folder instead, and TSavedFile creates the file from it.
    const std::string path = folder + SavedFileName(GetName());
    if (SaveContext.StatusDialog)
      SaveContext.StatusDialog->SetTexts(
          u"", Translate("Saving files..."),
          FillPlaceholders(Translate("File: %s"), {ShortenPath(Utf8ToUtf16(path), 30)}), u"", u"");
    ProcessMainFormMessages();
    // Checked before anything is created, because writing to the device being read could overwrite
    // data still to be read.
    if (drive->Device && drive->Device->DestinationOnSource(path)) {
      DebugOutputTimed(StrFormat("TCDFSfile.SaveTo: destination lies on the source: %s", path.c_str()), 1);
      return false;
    }
    result = IsAudioTrack() ? SaveAudio(*drive, folder) : SaveData(*drive, folder);
  } catch (const std::exception& e) {
    DebugOutputTimed(StrFormat("TCDFSfile.SaveTo: exception on saving CDFS file %s %s", Utf16ToUtf8(GetName()).c_str(),
                               e.what()),
                     1);
    result = false;
  }
  DebugOutput(StrFormat("TCDFSfile.SaveTo: done; result=%d", result ? 1 : 0), 1);
  return result;
}

bool TCDFSFile::SaveData(TCDFSDrive&, const std::string& folder) {
  TSavedFile out;
  if (!out.Create(folder, *this)) {
    DebugOutputTimed(StrFormat("TCDFSfile.SaveTo: createfile error %d: %s", errno, std::strerror(errno)), 1);
    return false;
  }
  const uint64_t size = static_cast<uint64_t>(std::max<int64_t>(Size, 0));
  uint64_t total = 0;
  TCopyBuffer buffer(kSaveBufferSize / 2);
  while (total < size && !Cancelled()) {
    uint64_t copied = 0;
    // Never more than the buffer holds, so ReadChunk's test of bufferSize against count passes;
    // the last chunk is just the remainder.
    const uint64_t want = std::min<uint64_t>(buffer.size(), size - total);
    if (!ReadChunk(total, want, buffer.data(), buffer.size(), copied)) {
      // Reports the bytes of the complete chunks before this one; what the failed chunk delivered
      // is not counted or written.
      WarnReadFailed(*this, static_cast<int64_t>(total));
      break;
    }
    // A successful read of nothing would otherwise repeat forever, as total would not grow.
    if (copied == 0) break;
    if (!out.Write(buffer.data(), static_cast<size_t>(copied))) {
      WarnWriteFailed(out.Path());
      break;
    }
    total += copied;
    ProcessMainFormMessages();
  }
  // A file that is not whole is removed (TSavedFile), never kept as saved.
  if (total < size) return false;
  // An empty file gets here too: with size 0 the loop never runs and total already equals size.
  return out.Finish(*this, faArchive);
}

bool TCDFSFile::SaveAudio(TCDFSDrive& drive, const std::string& folder) {
  constexpr uint32_t kRaw = TLocalDevice::kAudioSectorBytes;
  TSavedFile out;
  if (!out.Create(folder, *this)) {
    DebugOutputTimed(StrFormat("TCDFSfile.SaveTo: createfile error %d: %s", errno, std::strerror(errno)), 1);
    return false;
  }
  TWavWriter wav;
  // The wave writer writes through out, so out must be created first and stay alive until the
  // writer has finished.
  if (!wav.CreateWaveFile(out)) {
    WarnWriteFailed(out.Path());
    return false;
  }
  const uint64_t size = static_cast<uint64_t>(std::max<int64_t>(Size, 0));
  uint64_t total = 0;
  TCopyBuffer buffer(kSaveBufferSize / 2);
  // Whole raw sectors that fit in the buffer. Audio sectors have 2352 bytes, not the 2048 of data
  // sectors, so the buffer size need not be a multiple of them.
  const uint32_t chunkSectors = buffer.size() / kRaw;
  while (total < size && !Cancelled()) {
    // Size counts raw audio bytes here. With 5000 bytes left this gives 2 sectors, 4704 bytes; the
    // 296 bytes after them give 0 and end the loop. Only a Size that is a multiple of 2352 is
    // therefore read to its end.
    const uint32_t sectors = static_cast<uint32_t>(std::min<uint64_t>(size - total, buffer.size()) / kRaw);
    if (sectors == 0) break;  // a size that is no whole number of sectors ends at its last whole one
    // total grows by whole sectors, so the division is exact: after 4704 bytes the next read
    // starts at StartSector + 2.
    const uint64_t at = uint64_t{StartSector} + total / kRaw;
    // The 32-bit test comes before the cast, which would otherwise wrap to a sector near the start
    // of the disc. ReadSecAudio also refuses device images, so a track of an image ends here with
    // the read warning.
    if (at > UINT32_MAX || !drive.ReadSecAudio(static_cast<uint32_t>(at), std::min(sectors, chunkSectors), true,
                                               buffer.data())) {
      WarnReadFailed(*this, static_cast<int64_t>(total));
      break;
    }
    const uint32_t bytes = std::min(sectors, chunkSectors) * kRaw;
    // Fewer bytes accepted than offered counts as a failed write, and total stays at the last
    // complete block.
    if (wav.Write(buffer.data(), bytes) != bytes) {
      WarnWriteFailed(out.Path());
      break;
    }
    total += bytes;
    ProcessMainFormMessages();
  }
  // Cancelling, a failed read and a failed write all leave total below size, and then the wave
  // file is not finalised. Finalising has to follow the last block and precede out.Finish, which
  // completes the saved file.
  if (total < size || !wav.FinalizeFileWrite()) return false;
  return out.Finish(*this, faArchive);
}
