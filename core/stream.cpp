/*
 * Builds exact-length transfers and little-endian numbers on the Read, Write and Seek of a stream,
 * and implements those three for a memory buffer and a file descriptor. ReadBuffer and WriteBuffer
 * repeat partial transfers until the count is reached and throw when one makes no headway; the
 * number helpers go through them. Reading, writing and seeking share one position per stream.
 */
#include "core/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int64_t TStream::Size() {
  int64_t pos = Seek(0, SeekOrigin::Current);
  int64_t end = Seek(0, SeekOrigin::End);
  // Measuring moved the position to the end, so it is put back before returning.
  Seek(pos, SeekOrigin::Begin);
  return end;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    int64_t n = Read(p + done, count - done);
    // Zero means the end or a failure. The bytes moved before the throw stay consumed, so the
    // position is not where the call began.
    if (n <= 0) throw EStreamError("Stream read error");
    done += n;
  }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  auto* p = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    int64_t n = Write(p + done, count - done);
    if (n <= 0) throw EStreamError("Stream write error");
    done += n;
  }
}

uint8_t TStream::ReadU8() {
  uint8_t b;
  ReadBuffer(&b, 1);
  return b;
}
uint16_t TStream::ReadU16() {
  uint8_t b[2];
  ReadBuffer(b, 2);
  // The low byte comes first: 0x34, 0x12 gives 0x1234, whatever the byte order of the machine.
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
uint32_t TStream::ReadU32() {
  uint8_t b[4];
  ReadBuffer(b, 4);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}
uint64_t TStream::ReadU64() {
  // Two statements fix the order, low half first; within a single expression the compiler could
  // call the two reads in either order.
  uint64_t lo = ReadU32();
  uint64_t hi = ReadU32();
  return lo | (hi << 32);
}
void TStream::WriteU8(uint8_t v) { WriteBuffer(&v, 1); }
void TStream::WriteU16(uint16_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  WriteBuffer(b, 2);
}
void TStream::WriteU32(uint32_t v) {
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                  static_cast<uint8_t>(v >> 24)};
  WriteBuffer(b, 4);
}
void TStream::WriteU64(uint64_t v) {
  WriteU32(static_cast<uint32_t>(v));
  WriteU32(static_cast<uint32_t>(v >> 32));
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // Seek allows a position past the end; reading there returns 0.
  if (count <= 0 || pos_ >= static_cast<int64_t>(data_.size())) return 0;
  int64_t n = std::min<int64_t>(count, static_cast<int64_t>(data_.size()) - pos_);
  std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Grows before the copy, and resize fills a gap with zeros: writing 2 bytes at position 10 of a
  // 4-byte stream makes it 12 long, with bytes 4 to 9 zero.
  if (pos_ + count > static_cast<int64_t>(data_.size())) data_.resize(static_cast<size_t>(pos_ + count));
  std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
  pos_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? pos_ : static_cast<int64_t>(data_.size());
  int64_t np = base + offset;
  // Thrown before pos_ changes, so a refused seek keeps the old position.
  if (np < 0) throw EStreamError("Stream seek error");
  pos_ = np;
  return pos_;
}

TFileStream::TFileStream(const std::string& path, Mode mode) {
  // Closes the descriptor on exec, so programs started that way do not inherit it.
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::Read: flags |= O_RDONLY; break;
    case Mode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW; break;
    case Mode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
    case Mode::ReadWrite: flags |= O_RDWR | O_NOFOLLOW; break;
  }
  fd_ = ::open(path.c_str(), flags, 0600);
  if (fd_ < 0) throw EStreamError("Cannot open file \"" + path + "\". " + std::strerror(errno));
}

TFileStream::TFileStream(int fd) : fd_(fd) {
  if (fd_ < 0) throw EStreamError("Cannot open file: no descriptor");
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  for (;;) {
    ssize_t n = ::read(fd_, buffer, static_cast<size_t>(count));
    // A signal interrupted the call before any data moved, so it is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    // An error is reported as 0, just like the end of the file; ReadBuffer turns both into
    // EStreamError.
    return n < 0 ? 0 : n;
  }
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  for (;;) {
    ssize_t n = ::write(fd_, buffer, static_cast<size_t>(count));
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? 0 : n;
  }
}

int64_t TFileStream::Seek(int64_t offset, SeekOrigin origin) {
  int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fd_, offset, whence);
  if (r < 0) throw EStreamError(std::string("Stream seek error. ") + std::strerror(errno));
  return r;
}

int64_t TFileStream::Size() {
  struct stat st;
  // When fstat fails, the size is found by seeking, which can throw.
  if (::fstat(fd_, &st) != 0) return TStream::Size();
  return st.st_size;
}

bool TFileStream::Sync() { return ::fsync(fd_) == 0; }
