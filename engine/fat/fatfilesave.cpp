// Saving a FAT file into a folder, with the time stamps and attributes of its
// record, and the tries of the cleared high word of deleted FAT32 files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/datetime.h"
#include "core/debugbox.h"
#include "core/fileattr.h"
#include "core/mainsurface.h"
#include "core/msgbox.h"
#include "core/osflags.h"
#include "core/pathutil.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "engine/devices/device.h"
#include "engine/devices/deviceoptions.h"
#include "engine/fat/fatdrive.h"
#include "engine/fat/fatfile.h"
#include "engine/fat/fatoptions.h"
#include "engine/fat/fatsavetarget.h"

namespace {

std::u16string FormatText(std::u16string text, const std::u16string& value) {
  const size_t at = text.find(u"%s");
  if (at != std::u16string::npos) text.replace(at, 2, value);
  return text;
}

struct timespec DosToTimespec(uint16_t date, uint16_t time) {
  struct timespec ts {};
  std::time_t t = 0;
  if (DosDateTimeToUnixTime(date, time, &t)) {
    ts.tv_sec = t;
  } else {
    ts.tv_nsec = UTIME_OMIT;
  }
  return ts;
}

// Sets the modified and accessed times of the open file from the item's DOS
// words (the creation time has no place on Linux file systems).
void SetFileTimes(int fd, const TCustomItem& item) {
  struct timespec times[2] = {DosToTimespec(item.AccessedDate, 0), DosToTimespec(item.ModifiedDate, item.ModifiedTime)};
  if (futimens(fd, times) != 0) DebugOutput(StrFormat("TfatFile.SaveToUsingCluster: cannot set times: %s", std::strerror(errno)), 2);
}

// Writes all of data to fd; false on a write error.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

bool TFATFile::SaveToUsingCluster(const std::string& targetFolder, uint8_t fatCopy, uint32_t startCluster) {
  std::u16string name = GetName();
  ReplaceInvalidFileNameChars(name);
  const std::string fileName = Utf16ToUtf8(name);
  std::string path = targetFolder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += fileName;
  ProcessMainFormMessages();
  if (Device() && Device()->DestinationOnSource(path)) {
    DebugOutputTimed(StrFormat("TfatFile.SaveToUsingCluster: destination lies on the source: %s", path.c_str()), 1);
    return false;
  }
  int error = 0;
  const int fd = CreateFileInFolder(targetFolder, fileName, FATSaveSettings.ReplaceExisting, error);
  if (fd < 0) {
    DebugOutputTimed(StrFormat("TfatFile.SaveToUsingCluster: createfile error %d: %s %s", error, std::strerror(error),
                               path.c_str()), 1);
    return false;
  }
  uint64_t written = 0;
  const uint64_t size = static_cast<uint64_t>(std::clamp<int64_t>(Size, 0, 0xFFFFFFFFll));
  if (size > 0) {
    std::vector<uint8_t> buffer(std::max<uint32_t>(FATSaveSettings.BufferSize, 4096));
    TFATFilePosition pos = StartPosition(startCluster);
    while (written < size) {
      uint32_t read = 0;
      if (!ReadAt(pos, static_cast<uint32_t>(buffer.size()), read, fatCopy, buffer.data())) {
        if (!FATSaveSettings.NoMessages) {
          const std::string device = Device() ? Utf16ToUtf8(Device()->Name) : std::string();
          ShowMessageBox(Utf8ToUtf16(StrFormat(Utf16ToUtf8(Translate("Could not read source file! (device: %s, cluster: "
                                                                     "%d, size: %d)")).c_str(),
                                               device.c_str(), startCluster, static_cast<int>(size))),
                         u"", MsgKind::Error, mbOK);
        }
        break;
      }
      if (read == 0) break;
      if (!WriteAll(fd, buffer.data(), read)) {
        if (!FATSaveSettings.NoMessages)
          ShowMessageBox(FormatText(Translate("Could not write to destination file: %s!"), Utf8ToUtf16(path)), u"",
                         MsgKind::Warning, mbOK);
        break;
      }
      written += read;
    }
  }
  if (FATOptions.RecoverOriginalTimeStamps) SetFileTimes(fd, *this);
  if (FATOptions.RecoverOriginalAttributes && (FATAttrToFileAttr(Attributes) & faReadOnly)) fchmod(fd, 0444);
  close(fd);
  return written >= size;
}

TDevice* TFATFile::Device() const { return Drive ? Drive->Device : nullptr; }

bool TFATFile::SaveTo(const std::string& targetFolder) {
  TFATdrive* drive = FATDrive();
  if (!drive) return false;
  DebugOutputTimed(StrFormat("TFATFile.SaveTo: Saving FAT file %s (cluster: %u, sector: %u, size: %lld) to %s...",
                             Utf16ToUtf8(GetName()).c_str(), Cluster, Sector, static_cast<long long>(Size),
                             targetFolder.c_str()), 2);
  uint8_t fatCopy = 0;
  if (FATSaveSettings.FATCopy >= 0) {
    fatCopy = static_cast<uint8_t>(FATSaveSettings.FATCopy);
  } else {
    int percent = 0;
    CheckChain(fatCopy, percent);
  }
  const bool oldCache = drive->Device ? drive->Device->SetCacheEnabled(true) : false;
  uint32_t startCluster = Cluster;
  uint32_t combinations = 1, remaining = 1;
  const bool deleted = (Flags & ifDeleted) != 0;
  if (deleted && IsWinNT() && Cluster <= 0xFFFF && drive->CountOfClusters > 0xFFFF && Size > 0) {
    combinations = drive->CountOfClusters / 65536;
    if (((drive->CountOfClusters & 0xFFFF0000u) | (Cluster & 0xFFFF)) > drive->CountOfClusters) --combinations;
    combinations = std::min<uint32_t>(combinations, 255);
    remaining = combinations;
  }
  bool result = false;
  bool accepted = false;
  const bool oldReplace = FATSaveSettings.ReplaceExisting;
  do {
    DebugOutput(StrFormat("TfatFile.SaveTo: SaveToUsingCluster- restClusCombn=%u, countClusCombn=%u", remaining,
                          combinations), 3);
    result = SaveToUsingCluster(targetFolder, fatCopy, startCluster);
    if (remaining > 0) --remaining;
    if (result && deleted && IsWinNT() && remaining > 0) {
      if (DeviceOptions().IgnoreAllErrors()) {
        accepted = true;
      } else {
        std::u16string text = Translate(
            "The file '%s' was recovered using one of %d total multiple cluster combinations.\n\nYou should test the "
            "file, if the file is restored click YES, if the file is damaged click NO to try other combinations (of "
            "the remaining %d combinations)");
        text = FormatText(text, Utf8ToUtf16(targetFolder + Utf16ToUtf8(GetName())));
        for (uint32_t value : {combinations, remaining}) {
          const size_t at = text.find(u"%d");
          if (at != std::u16string::npos) text.replace(at, 2, Utf8ToUtf16(std::to_string(value)));
        }
        accepted = ShowMessageBox(text, u"", MsgKind::Confirmation, mbYes | mbNo) == mrYes;
        // The next combination replaces the file written by this one.
        if (!accepted) {
          startCluster += 0x10000;
          FATSaveSettings.ReplaceExisting = true;
        }
      }
    } else {
      accepted = result || remaining == 0;
    }
  } while (remaining > 0 && !accepted);
  FATSaveSettings.ReplaceExisting = oldReplace;
  if (drive->Device) drive->Device->SetCacheEnabled(oldCache);
  DebugOutputTimed("TfatFile.SaveTo: done", 2);
  return result;
}
