// TDevice::CreateImageFile: writes a sector range of a device into a new
// image file, piece by piece, each piece at its own offset in the file.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "core/debugbox.h"
#include "core/mainsurface.h"
#include "core/msgbox.h"
#include "core/placeholders.h"
#include "core/statusdlg.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "engine/devices/device.h"
#include "platform/pagebuffer.h"

namespace {

// Sectors moved per read and write, and the size of the buffer: with 512-byte sectors a piece is 1
// MB, with 4096-byte sectors 8 MB.
constexpr uint32_t kPieceSectors = 2048;

// Writes len bytes at offset; 0 or an errno value.
int WriteAt(int fd, const uint8_t* data, size_t len, off_t offset) {
  // pwrite may take only part of the data, so the loop goes on from done until len bytes are
  // stored. A call interrupted by a signal is simply repeated.
  size_t done = 0;
  while (done < len) {
    const ssize_t w = ::pwrite(fd, data + done, len - done, offset + static_cast<off_t>(done));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return errno;
    // A write that takes nothing would repeat forever, so it counts as an I/O error.
    if (w == 0) return EIO;
    done += static_cast<size_t>(w);
  }
  return 0;
}

// Errors after which no later write to the file can succeed.
bool WriteErrorIsFinal(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

void ShowWriteError(const std::string& path) {
  ShowMessageBox(FillPlaceholders(Translate("Error writing to file %s"), {Utf8ToUtf16(path)}), u"", MsgKind::Error);
}

// Removes an existing regular file at path after the user agreed; false
// (with result set) when the user declined, the path is no regular file or
// it cannot be removed. True when nothing is in the way.
bool ClearDestination(const std::string& path, TImageReport& report) {
  struct stat st {};
  // lstat looks at a symbolic link itself, so even a dangling link counts as something in the way.
  // If lstat fails for whatever reason, the path is taken as free and the exclusive open later has
  // the last word.
  if (::lstat(path.c_str(), &st) != 0) return true;
  const std::u16string question = FillPlaceholders(Translate("Overwrite existing file %s?"), {Utf8ToUtf16(path)});
  if (ShowMessageBox(question, u"", MsgKind::Confirmation, mbYes | mbNo) != mrYes) {
    report.result = TImageResult::NotOverwritten;
    return false;
  }
  // Only a regular file is unlinked. A symbolic link, folder or device node stays untouched even
  // after a Yes.
  if (!S_ISREG(st.st_mode)) {
    DebugOutput(StrFormat("TDevice.CreateImageFile: %s is no regular file, not replaced", path.c_str()), 1);
    report.result = TImageResult::Refused;
    return false;
  }
  if (::unlink(path.c_str()) != 0) {
    DebugOutput(StrFormat("TDevice.CreateImageFile: cannot replace %s: %s", path.c_str(), std::strerror(errno)), 1);
    report.result = TImageResult::CreateFailed;
    return false;
  }
  return true;
}

// Copies the range into the open file; sets the report's result.
void CopySectors(TDevice& device, int fd, const std::string& path, int64_t first, int64_t last, uint8_t* buffer,
                 TImageReport& report) {
  const uint32_t bps = device.BytesPerSector;
  bool writeFailed = false;
  int64_t sector = first;
  while (sector <= last && !StatusDialog.Cancel) {
    // The last piece is cut to what remains: sectors 0 to 4999 go as 2048, 2048 and 904.
    const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(kPieceSectors, last - sector + 1));
    if (!device.ReadSec(n, buffer, true, sector)) {
      DebugOutput(StrFormat("TDevice.CreateImageFile: reading %u sectors at %lld failed, image ended", n,
                            static_cast<long long>(sector)),
                  1);
      report.result = TImageResult::Aborted;
      return;
    }
    // Fetched right after the read but added to the report only when the write succeeds, so
    // sectorsFilled covers the same pieces as sectorsWritten.
    const uint32_t filled = device.FilledSectors();
    // The offset counts from first, not from the start of the device: with first 100 and 512-byte
    // sectors, sector 2148 lands at byte 1,048,576.
    const int error = WriteAt(fd, buffer, size_t{n} * bps, static_cast<off_t>((sector - first) * bps));
    if (error == 0) {
      report.sectorsWritten += n;
      report.sectorsFilled += filled;
    } else {
      DebugOutput(StrFormat("TDevice.CreateImageFile: writing %u sectors at %lld to %s failed: %s", n,
                            static_cast<long long>(sector), path.c_str(), std::strerror(error)),
                  1);
      // Only the first failed piece brings up a message. After an error that is not final the loop
      // goes on, and since each piece has its own offset, the lost one does not shift those behind
      // it.
      if (!writeFailed) ShowWriteError(path);
      writeFailed = true;
      if (WriteErrorIsFinal(error)) break;
    }
    StatusDialog.AddProgress(n);
    sector += n;
    if (StatusDialog.TimeToUpdate()) ProcessMainFormMessages();
  }
  // A write failure outranks a cancel. Without one, sectors can be left over only because Cancel
  // ended the loop; a Cancel during the last piece still gives Complete, as sector has passed last
  // by then.
  if (writeFailed)
    report.result = TImageResult::WriteFailed;
  else if (sector <= last)
    report.result = TImageResult::Cancelled;
  else
    report.result = TImageResult::Complete;
}

}  // namespace

TImageReport TDevice::CreateImageFile(TDevice& device, const std::string& path, int64_t first, int64_t last) {
  TImageReport report;
  // Both ends are inclusive, so a device of 1000 sectors allows last up to 999, and an empty
  // device allows no range at all.
  if (first < 0 || last < first || last >= device.TotalSec || device.BytesPerSector == 0) {
    DebugOutput(StrFormat("TDevice.CreateImageFile: invalid range %lld-%lld of %lld sectors", static_cast<long long>(first),
                          static_cast<long long>(last), static_cast<long long>(device.TotalSec)),
                1);
    report.result = TImageResult::InvalidRange;
    return report;
  }
  // This must come before ClearDestination, which may delete the old file: a refused destination
  // keeps its content.
  if (device.DestinationOnSource(path)) {
    DebugOutput(StrFormat("TDevice.CreateImageFile: %s lies on the device being imaged", path.c_str()), 1);
    ShowMessageBox(Translate("Cannot save on the same drive!"), u"", MsgKind::Error);
    report.result = TImageResult::Refused;
    return report;
  }
  if (!ClearDestination(path, report)) return report;

  StatusDialog.Init(Translate("Creating image file"), Translate("Please wait..."), u"", u"", u"", true, true, false);
  StatusDialog.Total = last - first + 1;
  StatusDialog.Show();
  // O_EXCL makes the open fail if something has appeared at path since ClearDestination looked,
  // instead of writing into it. The new file is readable and writable by its owner only.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  PageBuffer buffer;
  if (fd < 0 || buffer.Allocate(size_t{kPieceSectors} * device.BytesPerSector) != 0) {
    DebugOutput(StrFormat("TDevice.CreateImageFile: cannot create %s: %s", path.c_str(), std::strerror(errno)), 1);
    report.result = TImageResult::CreateFailed;
  } else {
    try {
      // An exception is caught here so that the flush, the close and the hiding of the dialog
      // still run. The report keeps the counts of the pieces written before it.
      CopySectors(device, fd, path, first, last, buffer.Data(), report);
    } catch (const std::exception& e) {
      DebugException("TDevice.CreateImageFile", e);
      report.result = TImageResult::WriteFailed;
    }
    // Delayed write errors show up here: an image is complete only once it
    // is on the disk.
    if (::fdatasync(fd) != 0 && report.result != TImageResult::WriteFailed) {
      // A failed flush turns Complete, Cancelled or Aborted into WriteFailed. A result that is
      // WriteFailed already stays so, without a further message.
      DebugOutput(StrFormat("TDevice.CreateImageFile: flushing %s failed: %s", path.c_str(), std::strerror(errno)), 1);
      ShowWriteError(path);
      report.result = TImageResult::WriteFailed;
    }
  }
  // A failed close lowers only Complete, so a cancelled or aborted image keeps its own reason.
  if (fd >= 0 && ::close(fd) != 0 && report.result == TImageResult::Complete) report.result = TImageResult::WriteFailed;
  StatusDialog.Hide();
  DebugOutput(StrFormat("TDevice.CreateImageFile: %s: %lld of %lld sectors written, %lld of them unreadable and filled",
                        path.c_str(), static_cast<long long>(report.sectorsWritten),
                        static_cast<long long>(last - first + 1), static_cast<long long>(report.sectorsFilled)),
              1);
  return report;
}
