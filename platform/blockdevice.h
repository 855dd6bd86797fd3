// A whole disk, partition, optical drive or image file opened read-only for
// reads at byte offsets. Block devices answer the size and sector-size queries
// through BLKGETSIZE64 and BLKSSZGET; a regular file (an image standing in for
// a device) answers the size query with its length. Nothing here ever writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class BlockDevice {
 public:
  BlockDevice() = default;
  ~BlockDevice();
  BlockDevice(const BlockDevice&) = delete;
  BlockDevice& operator=(const BlockDevice&) = delete;

  // Opens path read-only (O_RDONLY | O_CLOEXEC), closing what was open before.
  // With direct, a block device is switched to unbuffered reads (O_DIRECT)
  // when it accepts them. Only block devices and regular files are accepted.
  // Returns 0 or an errno value (ENODEV for any other kind of file).
  int Open(const std::string& path, bool direct);
  void Close();

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }
  bool IsBlockDevice() const { return block_; }
  // True when reads bypass the page cache (O_DIRECT).
  bool IsDirect() const { return direct_; }

  // The length in bytes: BLKGETSIZE64 for a block device, the file length
  // for a regular file. Returns 0 or an errno value.
  int QuerySize(uint64_t& bytes) const;
  // The logical sector size (BLKSSZGET). Returns 0, or ENOTTY for a regular
  // file (the caller then takes the size from elsewhere), or an errno value.
  int QuerySectorSize(uint32_t& bytes) const;

  // Reads len bytes at offset into dst, in pieces of at most bounceSize bytes.
  // A piece goes straight into dst when the device is buffered or dst is
  // aligned for unbuffered reads; otherwise it is read into bounce (which
  // must be page-aligned) and copied out. Returns 0 when every byte was read,
  // else an errno value (ENODATA when the device ended before len bytes);
  // *done (when given) receives the bytes read before the failure.
  int Read(uint64_t offset, void* dst, size_t len, uint8_t* bounce, size_t bounceSize, size_t* done = nullptr) const;

 private:
  int fd_ = -1;
  std::string path_;
  bool block_ = false;
  bool direct_ = false;
  size_t alignment_ = 1;  // memory alignment that unbuffered reads need
};
