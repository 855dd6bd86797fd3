#include "engine/rawscan/rawfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <vector>

#include "core/debugbox.h"
#include "core/mainsurface.h"
#include "core/msgbox.h"
#include "core/shelltypes.h"
#include "core/streamstring.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "core/treesink.h"
#include "engine/devices/device.h"
#include "engine/model/customdrive.h"
#include "engine/model/itemicon.h"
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

// Closes a descriptor when it goes out of scope.
class TFd {
 public:
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int get() const { return fd_; }
  // Closes now; false when close reports a failure.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

// True when name is one path component that names a file inside its folder.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Creates name inside the folder open as dirFd for writing, replacing an
// existing regular file or link (the link itself, never its target). -1 on
// failure.
int CreateTargetFile(int dirFd, const std::string& name) {
  struct stat st {};
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return -1;
    if (::unlinkat(dirFd, name.c_str(), 0) != 0) return -1;
  }
  return ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

// Writes all n bytes; the number written.
int64_t WriteAll(int fd, const uint8_t* data, int64_t n) {
  int64_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(fd, data + done, static_cast<size_t>(n - done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += w;
  }
  return done;
}

}  // namespace

std::u16string TRawFile::GetReportLine() {
  std::u16string typeName;
  GetFileTypeName(GetName(), 0, typeName);
  return Utf8ToUtf16(StrFormat("%-20.20s  %10llu     %15llu  %-20.20s", Utf16ToUtf8(GetName()).c_str(),
                               static_cast<unsigned long long>((std::max<int64_t>(Size, 0) + 1023) / 1024),
                               static_cast<unsigned long long>(StartSector), Utf16ToUtf8(typeName).c_str()));
}

void TRawFile::Assign(const TCustomItem* source) {
  TCustomFile::Assign(source);
  if (const auto* raw = dynamic_cast<const TRawFile*>(source)) {
    StartSector = raw->StartSector;
    Extension = raw->Extension;
  }
}

bool TRawFile::LoadFromStream(TStream& stream) {
  if (!TCustomFile::LoadFromStream(stream)) return false;
  try {
    StartSector = static_cast<int64_t>(stream.ReadU64());
    std::string extension;
    if (ReadStringFromStream(stream, extension)) Extension = extension;
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TRawFile.LoadFromStream: %s", e.what()), 2);
  }
  return true;
}

bool TRawFile::SaveToStream(TStream& stream) {
  if (!TCustomFile::SaveToStream(stream)) return false;
  try {
    stream.WriteU64(static_cast<uint64_t>(StartSector));
    WriteStringToStream(stream, Extension);
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TRawFile.SaveToStream: %s", e.what()), 2);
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
  return std::make_unique<TRawStream>(this);
}

TRawFileReader TRawFile::OpenReader() const {
  TRawFileReader reader;
  reader.StartSector = StartSector;
  reader.Size = std::max<int64_t>(Size, 0);
  return reader;
}

void TRawFile::SetReaderPosition(TRawFileReader& reader, int64_t value) {
  if (value >= 0 && value < reader.Size) reader.Position = value;
}

bool TRawFile::ReadChunk(TRawFileReader& reader, uint8_t* buffer, uint32_t count, uint32_t* bytesRead) {
  *bytesRead = 0;
  if (reader.Position >= reader.Size) return reader.Position == reader.Size;
  try {
    if (!Drive || !Drive->Device || Drive->Device->BytesPerSector == 0) return false;
    const int64_t bps = Drive->Device->BytesPerSector;
    const int64_t n = std::min<int64_t>(reader.Size - reader.Position, count);
    std::vector<uint8_t> sector(static_cast<size_t>(bps));
    int64_t index = reader.Position / bps;
    int64_t within = reader.Position % bps;
    int64_t copied = 0;
    while (copied < n) {
      const bool ok = Drive->ReadSec(1, sector.data(), true, reader.StartSector + index);
      const int64_t part = std::min(bps - within, n - copied);
      std::copy_n(sector.data() + within, part, buffer + copied);
      copied += part;
      reader.Position += part;
      *bytesRead = static_cast<uint32_t>(copied);
      if (!ok) return false;
      ++index;
      within = 0;
    }
    return true;
  } catch (const std::exception& e) {
    DebugException("TRawFile.ReadChunk", e);
    return false;
  }
}

bool TRawFile::SaveTo(const std::string& targetFolder) {
  const std::string name = Utf16ToUtf8(GetName());
  std::string folder = targetFolder;
  if (folder.empty() || folder.back() != '/') folder += '/';
  const std::string path = folder + name;
  DebugOutput(StrFormat("TRawFile.SaveTo: Saving Raw file %s (sector: %lld, size: %lld) to %s...", name.c_str(),
                        static_cast<long long>(StartSector), static_cast<long long>(Size), folder.c_str()),
              2);
  TDevice* device = Drive ? Drive->Device : nullptr;
  const bool cacheWas = device ? device->SetCacheEnabled(true) : false;
  bool result = false;
  bool written = false;
  try {
    if (!IsPlainFileName(name)) throw std::runtime_error("not a plain file name");
    TFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) throw std::runtime_error("cannot open the target folder");
    TFd out(CreateTargetFile(dir.get(), name));
    if (out.get() < 0) {
      ShowMessageBox(Utf8ToUtf16(StrFormat(Utf16ToUtf8(Translate("Could not write to destination file: %s!")).c_str(),
                                           path.c_str())),
                     u"", MsgKind::Warning);
      throw std::runtime_error("cannot create the target file");
    }
    written = true;
    TRawFileReader reader = OpenReader();
    std::vector<uint8_t> buffer(std::min<int64_t>(kSaveChunk, std::max<int64_t>(reader.Size, 1)));
    int64_t total = 0;
    while (reader.Size > 0) {
      uint32_t got = 0;
      const bool readOk = ReadChunk(reader, buffer.data(), static_cast<uint32_t>(buffer.size()), &got);
      total += got;
      if (!readOk) {
        ShowMessageBox(Utf8ToUtf16(StrFormat(Utf16ToUtf8(Translate("Could not read source file! (device: %s, sector: %d, size: %d)")).c_str(),
                                             device ? Utf16ToUtf8(device->Name).c_str() : "",
                                             static_cast<int>(StartSector), static_cast<int>(Size))),
                       u"", MsgKind::Warning);
        total = -1;  // a failed read never counts as saved, whatever it copied
        break;
      }
      if (WriteAll(out.get(), buffer.data(), got) != got) {
        ShowMessageBox(Utf8ToUtf16(StrFormat(Utf16ToUtf8(Translate("Could not write to destination file: %s!")).c_str(),
                                             path.c_str())),
                       u"", MsgKind::Warning);
        total = -1;
        break;
      }
      ProcessMainFormMessages();
      if (got == 0 || total >= reader.Size) break;
    }
    result = total >= reader.Size && out.Close();
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TRawFile.SaveTo: EXCEPTION occured: %s at address: %p (file %s, sector %lld, destination %s)",
                          e.what(), static_cast<const void*>(this), name.c_str(), static_cast<long long>(StartSector),
                          folder.c_str()),
                1);
    result = false;
  }
  if (written) {
    try {
      TImageDetection detection;
      detection.finishFile(path);
    } catch (...) {
      DebugOutput(StrFormat("TRawFile.SaveTo: IMGDET FINISHFILE EXCEPTION occured (file %s, sector %lld, size %lld)",
                            path.c_str(), static_cast<long long>(StartSector), static_cast<long long>(Size)),
                  1);
    }
  }
  DebugOutput(StrFormat("TRawFSfile.SaveTo: done; result=%d", result ? 1 : 0), 2);
  if (device) device->SetCacheEnabled(cacheWas);
  return result;
}

TRawStream::TRawStream(TRawFile* file) : file_(file), reader_(file->OpenReader()) {}

int64_t TRawStream::Read(void* buffer, int64_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count && reader_.Position < reader_.Size) {
    const uint32_t ask = static_cast<uint32_t>(std::min<int64_t>(count - done, 1 << 30));
    uint32_t got = 0;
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
  if (origin == SeekOrigin::End && offset == 0) return reader_.Size;
  const int64_t target = base + offset;
  TRawFile::SetReaderPosition(reader_, target);
  return reader_.Position;
}
