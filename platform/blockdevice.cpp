/*
 * Holds one read-only descriptor and serves positioned reads from it, so no file offset is shared
 * between calls. Open checks the kind of file, then settles whether reads are direct and which
 * memory alignment they need. Read relies on that to choose, piece by piece, between the caller's
 * memory and the bounce buffer. Close restores the initial state.
 */
#include "platform/blockdevice.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace {

// Reads exactly len bytes at offset unless the file ends or fails first.
// Returns the bytes read, or -errno when nothing could be read.
ssize_t ReadFully(int fd, uint8_t* p, size_t len, uint64_t offset) {
  size_t got = 0;
  while (got < len) {
    // Tested before the cast, since a larger offset would turn negative as off_t; with nothing
    // read yet the result is -EINVAL.
    if (offset + got > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return got ? static_cast<ssize_t>(got) : -EINVAL;
    ssize_t n = ::pread(fd, p + got, len - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return got ? static_cast<ssize_t>(got) : -errno;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace

BlockDevice::~BlockDevice() { Close(); }

int BlockDevice::Open(const std::string& path, bool direct) {
  // Closing first means a failed Open leaves the object closed instead of still on the former
  // device.
  Close();
  // O_NONBLOCK keeps the open from waiting: on a FIFO, or on an optical or
  // floppy drive without a medium. It is cleared again below.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    return e;
  }
  if (!S_ISBLK(st.st_mode) && !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ENODEV;
  }
  // Members are set only after the checks, and before QuerySectorSize below, which needs fd_ and
  // block_.
  fd_ = fd;
  path_ = path;
  block_ = S_ISBLK(st.st_mode);
  int flags = ::fcntl(fd, F_GETFL) & ~O_NONBLOCK;
  ::fcntl(fd, F_SETFL, flags);
  // O_DIRECT is added after opening, so a device that refuses it stays open for buffered reads.
  if (direct && block_ && ::fcntl(fd, F_SETFL, flags | O_DIRECT) == 0) {
    direct_ = true;
    uint32_t sector = 0;
    // At least 512: a 4096-byte sector gives 4096, and a failed query gives 512.
    alignment_ = std::max<size_t>(512, QuerySectorSize(sector) == 0 ? sector : 512);
  }
  return 0;
}

void BlockDevice::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
  block_ = false;
  direct_ = false;
  alignment_ = 1;
}

int BlockDevice::QuerySize(uint64_t& bytes) const {
  if (fd_ < 0) return EBADF;
  if (block_) return ::ioctl(fd_, BLKGETSIZE64, &bytes) == 0 ? 0 : errno;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return errno;
  bytes = static_cast<uint64_t>(st.st_size);
  return 0;
}

int BlockDevice::QuerySectorSize(uint32_t& bytes) const {
  if (fd_ < 0) return EBADF;
  if (!block_) return ENOTTY;
  int size = 0;
  if (::ioctl(fd_, BLKSSZGET, &size) != 0) return errno;
  if (size <= 0) return EINVAL;
  bytes = static_cast<uint32_t>(size);
  return 0;
}

int BlockDevice::Read(uint64_t offset, void* dst, size_t len, uint8_t* bounce, size_t bounceSize, size_t* done) const {
  if (done) *done = 0;
  if (fd_ < 0) return EBADF;
  if (bounceSize == 0) return EINVAL;
  auto* out = static_cast<uint8_t*>(dst);
  size_t total = 0;
  while (total < len) {
    // With len 10000 and bounceSize 4096 the pieces are 4096, 4096 and 1808 bytes.
    const size_t piece = std::min(bounceSize, len - total);
    uint8_t* target = out + total;
    // Only the memory address is tested here. For direct reads the caller must also choose offset,
    // len and bounceSize that the device accepts.
    const bool straight = !direct_ || reinterpret_cast<uintptr_t>(target) % alignment_ == 0;
    if (!straight && bounce == nullptr) return EINVAL;
    ssize_t n = ReadFully(fd_, straight ? target : bounce, piece, offset + total);
    if (n < 0) return static_cast<int>(-n);
    if (!straight) std::memcpy(target, bounce, static_cast<size_t>(n));
    total += static_cast<size_t>(n);
    if (done) *done = total;
    if (static_cast<size_t>(n) < piece) return ENODATA;
  }
  return 0;
}
