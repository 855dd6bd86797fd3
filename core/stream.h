// Byte streams: the abstract stream that session records, settings files and
// recovered-file readers use, with memory and file implementations.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Raised by ReadBuffer/WriteBuffer when a transfer is short, and by the file
// stream when the file cannot be opened.
class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class SeekOrigin { Begin, Current, End };

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to count bytes; returns how many were read (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes up to count bytes; returns how many were written.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Moves the position; returns the new position. Raises EStreamError when
  // the stream cannot seek.
  virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;

  int64_t Position() { return Seek(0, SeekOrigin::Current); }
  void SetPosition(int64_t pos) { Seek(pos, SeekOrigin::Begin); }
  virtual int64_t Size();

  // Reads exactly count bytes or raises EStreamError.
  void ReadBuffer(void* buffer, int64_t count);
  // Writes exactly count bytes or raises EStreamError.
  void WriteBuffer(const void* buffer, int64_t count);

  // Little-endian helpers over ReadBuffer/WriteBuffer.
  uint8_t ReadU8();
  uint16_t ReadU16();
  uint32_t ReadU32();
  uint64_t ReadU64();
  void WriteU8(uint8_t v);
  void WriteU16(uint16_t v);
  void WriteU32(uint32_t v);
  void WriteU64(uint64_t v);
};

// A growable stream in memory.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> data) : data_(std::move(data)) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  const std::vector<uint8_t>& Data() const { return data_; }
  std::vector<uint8_t>& Data() { return data_; }
  void Clear() { data_.clear(); pos_ = 0; }

 private:
  std::vector<uint8_t> data_;
  int64_t pos_ = 0;
};

// A stream over a file descriptor it owns.
class TFileStream : public TStream {
 public:
  enum class Mode {
    Read,       // existing file, read-only
    Create,     // new or truncated file, read-write, mode 0600; symlinks refused
    CreateNew,  // fails when the file exists (O_EXCL); mode 0600
    ReadWrite,  // existing file, read-write; symlinks refused
  };
  // Opens path; raises EStreamError with the system message on failure.
  TFileStream(const std::string& path, Mode mode);
  // Takes over an open descriptor, which the stream closes; raises
  // EStreamError when fd is negative.
  explicit TFileStream(int fd);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override;
  // Flushes written data to the disk; false on failure.
  bool Sync();
  int Handle() const { return fd_; }

 private:
  int fd_ = -1;
};
