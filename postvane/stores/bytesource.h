// Seekable read-only byte sources for the mail-store readers: a store file
// opened read-only, or a buffer in memory (tests, fuzzing).
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

// A read position over a fixed run of bytes. Reads past the end return fewer
// bytes; nothing is ever written.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Number of bytes the source holds.
  virtual uint64_t Size() const = 0;
  // Reads up to count bytes at the position and advances it by what was read;
  // returns how many bytes were read (0 at or past the end, or on an error).
  virtual size_t Read(void* buffer, size_t count) = 0;

  // Moves the position; a position past the end is allowed and reads nothing.
  void Seek(uint64_t position) { position_ = position; }
  uint64_t Position() const { return position_; }
  // Reads exactly count bytes; false when fewer were there.
  bool ReadExact(void* buffer, size_t count) { return Read(buffer, count) == count; }

 protected:
  uint64_t position_ = 0;
};

// A source over bytes owned by the caller, which must outlive it.
class MemoryByteSource : public ByteSource {
 public:
  MemoryByteSource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  uint64_t Size() const override { return size_; }
  size_t Read(void* buffer, size_t count) override;

 private:
  const uint8_t* data_;
  size_t size_;
};

// A source over a file opened read-only. A file that cannot be opened gives
// an empty source (IsOpen() false), so every read of it fails.
class FileByteSource : public ByteSource {
 public:
  explicit FileByteSource(const std::string& path);
  ~FileByteSource() override;
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // What the system told of the open file (device, inode, size, times);
  // zeros when it is not open.
  const struct stat& Status() const { return status_; }
  uint64_t Size() const override { return size_; }
  size_t Read(void* buffer, size_t count) override;

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  struct stat status_ {};
};
