/*
 * Presents a regular file as a read-only run of sectors. Opening settles the geometry in a fixed
 * order: an ISO descriptor or name decides the sector size, otherwise an unknown size is asked
 * for, and only then is the file length divided into sectors. ReadRaw turns sector numbers into
 * byte offsets on the descriptor in handle_. Loading from a stream restores the path but opens
 * nothing here, so reads need a call to OpenImageFile first. The destination check works with or
 * without an open file.
 */
#include "engine/devices/imagefiledevice.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "core/debugbox.h"
#include "core/msgbox.h"
#include "core/placeholders.h"
#include "core/prompts.h"
#include "core/stream.h"
#include "core/streamstring.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "engine/devices/deviceoptions.h"
#include "engine/devices/isoimage.h"
#include "platform/samedisk.h"

namespace {

constexpr size_t kProbeBytes = 2048;
constexpr int kDefaultSectorSize = 512;
constexpr size_t kMaxStoredPathUnits = 1024;
// How long the answer for one file system is kept.
constexpr int64_t kMountAnswerMs = 2000;

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads up to len bytes at offset; the number read, or -1 on an error.
ssize_t ReadAt(int fd, void* buffer, size_t len, off_t offset) {
  // A count below len means that the file ended. After an error the bytes already read are not
  // reported.
  size_t done = 0;
  while (done < len) {
    const ssize_t r = ::pread(fd, static_cast<uint8_t*>(buffer) + done, len - done, offset + static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

namespace {

bool HasBootSignature(const uint8_t* first, size_t size) {
  // The size test guards bytes 510 and 511, and also byte 0, which both callers read only after
  // this returned true.
  return size >= 512 && first[510] == 0x55 && first[511] == 0xAA;
}

}  // namespace

const char* GuessImageLayout(const uint8_t* first, size_t size) {
  if (!HasBootSignature(first, size)) return TranslateLater("Invalid image");
  return first[0] == 0xEB ? TranslateLater("Image has no partition table")
                          : TranslateLater("Image is using partition table");
}

bool GuessesPartitionTable(const uint8_t* first, size_t size) {
  // Must stay in step with GuessImageLayout: AskGeometry shows that function's text and takes the
  // default button from this one.
  return HasBootSignature(first, size) && first[0] != 0xEB;
}

TImageFileDevice::TImageFileDevice() {
  DeviceType = dtRemovable;
  SectorsPerTrack = 1;
  Cylinders = 1;
  // Zero is what makes OpenImageFile ask. If the size is set beforehand, neither question appears
  // and the partition table flag stays as it was.
  BytesPerSector = 0;
}

TImageFileDevice::~TImageFileDevice() { Close(); }

void TImageFileDevice::Close() {
  if (handle_ >= 0) ::close(handle_);
  // Reset so that a second Close, or the destructor after it, cannot close a number that the
  // system has since given to another file.
  handle_ = -1;
}

bool TImageFileDevice::OpenImageFile(const std::string& path) {
  try {
    // The earlier file is closed first, so when the new one cannot be opened handle_ is -1, while
    // ImagePath still names the earlier one.
    Close();
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      DebugOutput(StrFormat("TImageFileDevice.OpenImageFile: Error opening %s", path.c_str()), 1);
      if (fd >= 0) ::close(fd);
      return false;
    }
    // Zeroed because the file may be shorter than the probe: a 100-byte file passes the read and
    // simply shows no boot signature.
    uint8_t first[kProbeBytes] = {};
    if (ReadAt(fd, first, sizeof first, 0) < 0) {
      DebugOutput(StrFormat("TImageFileDevice.OpenImageFile: Error reading from %s", path.c_str()), 1);
      ::close(fd);
      return false;
    }
    ImagePath = path;
    // From here on the descriptor belongs to handle_, so it is released through Close and no
    // longer by closing fd.
    handle_ = fd;
    // An ISO image is a disc in a CD drive: 2048-byte sectors, no
    // partition table, one data track (its tables of contents below). It is
    // known by its volume descriptor whatever its name (images saved from a
    // CD are named *.IMG), or by its name.
    uint8_t descriptor[8] = {};
    // The full 8 bytes are required, so a file that ends before byte 32,776 has no descriptor and
    // can count as ISO by its name only.
    const bool hasDescriptor = ReadAt(fd, descriptor, sizeof descriptor, static_cast<off_t>(kIsoDescriptorOffset)) ==
                                   static_cast<ssize_t>(sizeof descriptor) &&
                               IsIsoVolumeDescriptor(descriptor, sizeof descriptor);
    const bool iso = hasDescriptor || IsIsoImageName(path);
    DeviceType = iso ? dtCDROM : dtRemovable;
    SectorsPerTrack = 1;
    Cylinders = 1;
    Name = FillPlaceholders(Translate("Image file: %s"), {Utf8ToUtf16(FileNameOf(path))});
    if (iso) {
      // This replaces a sector size set earlier, which also keeps AskGeometry from being called.
      BytesPerSector = kIsoImageSectorBytes;
      InfoFlags &= ~ifPartitionTable;
    }
    if (BytesPerSector == 0) AskGeometry(first);
    ResetReadAhead();
    // Measured again because the questions may have stayed open for long and the file may have
    // changed its length meanwhile.
    if (::fstat(fd, &st) != 0) {
      Close();
      return false;
    }
    // BytesPerSector is nonzero by now. A partial sector at the end is dropped: 1,000,000 bytes at
    // 512 give 1953 sectors and leave 64 bytes out.
    TotalSec = st.st_size / BytesPerSector;
    InfoFlags |= ifImageFile;
    // Needs TotalSec, so it comes last. The table holds a 32-bit sector number, hence the cap.
    if (iso) FillSingleTrackToc(*this, static_cast<uint32_t>(std::min<int64_t>(TotalSec, UINT32_MAX)));
    return true;
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TImageFileDevice.OpenImageFile: EXCEPTION %s at address: %p", e.what(), static_cast<const void*>(&e)),
                1);
    return false;
  }
}

void TImageFileDevice::AskGeometry(const uint8_t* first) {
  int size = kDefaultSectorSize;
  if (!InputForm.Execute(Translate("Define sector size"),
                         FillPlaceholders(Translate("Enter sector size of image in bytes (usually %d)"), {u"512"}), size,
                         IsAcceptedSectorSize))
    size = kDefaultSectorSize;
  BytesPerSector = static_cast<uint16_t>(size);
  const std::u16string question =
      FillPlaceholders(Translate("Does this media have a partition table? (Floppy disk images and logical disk images do "
                                 "not have one)\r\n\r\nDetected by program: %s"),
                       {Translate(GuessImageLayout(first, kProbeBytes))});
  // Enter takes what the program detected.
  const unsigned buttons = mbYes | mbNo | (GuessesPartitionTable(first, kProbeBytes) ? 0u : unsigned{mbDefaultNo});
  // Only Yes changes InfoFlags; another answer leaves the flag as it was and does not clear it.
  if (ShowMessageBox(question, u"", MsgKind::Confirmation, buttons) == mrYes) InfoFlags |= ifPartitionTable;
}

bool TImageFileDevice::ReadRaw(uint32_t count, void* buffer, int64_t sector) {
  if (handle_ < 0 || BytesPerSector == 0 || sector < 0) return false;
  // Dividing the limit instead of multiplying the sector keeps the test itself from overflowing.
  if (sector > std::numeric_limits<off_t>::max() / BytesPerSector) return false;
  const size_t len = size_t{count} * BytesPerSector;
  // A read that runs past the end of the file fails as a whole, though the front of buffer may
  // have been filled. A count of 0 succeeds.
  return ReadAt(handle_, buffer, len, static_cast<off_t>(sector * BytesPerSector)) == static_cast<ssize_t>(len);
}

bool TImageFileDevice::DestinationOnSource(const std::string& path) const {
  struct stat image {}, target {};
  const bool known = handle_ >= 0 ? ::fstat(handle_, &image) == 0 : ::stat(ImagePath.c_str(), &image) == 0;
  // Equal device and inode numbers also catch a hard link or a symbolic link to the image. This
  // comes before the option is looked at, so the option does not permit writing over the image
  // itself.
  if (known && ::stat(path.c_str(), &target) == 0 && image.st_dev == target.st_dev && image.st_ino == target.st_ino)
    return true;
  if (ImagePath.empty() || DeviceOptions().AllowSavingOnSameDevice()) return false;
  const std::string number = FileSystemNumberOf(path);
  if (number.empty()) return false;
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  // The age counts from the lookup, not from the last use: after a lookup at 0 ms, a call at 1500
  // ms reuses the answer and one at 2500 ms looks again. A different file system number looks
  // again at once.
  if (number != lastMount_.number || now - lastMount_.at > kMountAnswerMs) {
    lastMount_.number = number;
    lastMount_.mount = FileSystemIsMountOfFile(number, ImagePath, Roots);
    lastMount_.at = now;
  }
  return lastMount_.mount;
}

std::u16string TImageFileDevice::DestinationOnSourceReason() const {
  return Translate(
      "The folder lies in a mount of the image file that is being recovered, so saving there would change the "
      "image. The option \"Allow saving on drive to be recovered\" lifts this refusal.");
}

bool TImageFileDevice::SaveToStream(TStream& s) {
  if (!TDevice::SaveToStream(s)) return false;
  std::u16string path = Utf8ToUtf16(ImagePath);
  // The limit counts UTF-16 units, so a character stored as a surrogate pair takes two.
  if (path.size() > kMaxStoredPathUnits) {
    DebugOutput(StrFormat("TImageFileDevice.SaveToStream: image path cut to %zu characters", kMaxStoredPathUnits), 1);
    path.resize(kMaxStoredPathUnits);
  }
  return WriteWideStringToStream(s, path);
}

bool TImageFileDevice::LoadFromStream(TStream& s) {
  if (!TDevice::LoadFromStream(s)) return false;
  std::u16string path;
  const bool ok = ReadWideStringFromStream(s, path);
  // ImagePath is replaced even when the string could not be read, so it counts only if true is
  // returned.
  ImagePath = Utf16ToUtf8(path);
  return ok;
}
