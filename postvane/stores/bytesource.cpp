/*
 * Reads bytes from memory or from a regular file at the position that Seek sets. Both readers cut
 * a request to what is left and advance by what they delivered.
 */
#include "postvane/stores/bytesource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

size_t MemoryByteSource::Read(void* buffer, size_t count) {
  // Also keeps the subtraction below from wrapping after a Seek past the end.
  if (position_ >= size_) return 0;
  size_t n = static_cast<size_t>(std::min<uint64_t>(count, size_ - position_));
  if (n > 0) std::memcpy(buffer, data_ + position_, n);
  position_ += n;
  return n;
}

FileByteSource::FileByteSource(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return;
  struct stat st;
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  status_ = st;
  // Taken once at opening; bytes appended later are not read.
  size_ = static_cast<uint64_t>(st.st_size);
}

FileByteSource::~FileByteSource() {
  if (fd_ >= 0) ::close(fd_);
}

size_t FileByteSource::Read(void* buffer, size_t count) {
  if (fd_ < 0 || position_ >= size_) return 0;
  count = static_cast<size_t>(std::min<uint64_t>(count, size_ - position_));
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd_, static_cast<uint8_t*>(buffer) + done, count - done,
                        static_cast<off_t>(position_ + done));
    // An interrupted call is repeated; other errors or an early end return the bytes read so far.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  position_ += done;
  return done;
}
