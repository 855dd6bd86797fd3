// Helpers of the tests that work on volume images: file contents that show
// misplaced bytes, and a read-only device over an image file.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/devices/device.h"

namespace testsupport {

// Bytes that differ per file and position, so misplaced clusters show.
inline std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> data(size);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : data) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return data;
}

// A read-only device over an image file (for images too big to copy into
// memory).
class FileDevice : public TDevice {
 public:
  explicit FileDevice(const std::string& path, uint16_t sectorSize = 512) : fd_(open(path.c_str(), O_RDONLY)) {
    BytesPerSector = sectorSize;
    struct stat st {};
    if (fd_ >= 0 && fstat(fd_, &st) == 0) TotalSec = st.st_size / sectorSize;
  }
  ~FileDevice() override {
    if (fd_ >= 0) close(fd_);
  }
  bool ReadRaw(uint32_t count, void* buffer, int64_t sector) override {
    if (sector < 0 || sector + count > TotalSec) return false;
    const size_t bytes = static_cast<size_t>(count) * BytesPerSector;
    return pread(fd_, buffer, bytes, sector * BytesPerSector) == static_cast<ssize_t>(bytes);
  }

 private:
  int fd_;
};

}  // namespace testsupport
