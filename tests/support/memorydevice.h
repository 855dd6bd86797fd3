// A device over bytes in memory, for engine tests that read sectors. Header
// only, so it needs nothing but the engine library. Counts its reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/devices/device.h"

namespace testsupport {

class MemoryDevice : public TDevice {
 public:
  // The image; TotalSec is the number of whole sectors in it.
  explicit MemoryDevice(std::vector<uint8_t> image, uint16_t bytesPerSector = 512) : Image(std::move(image)) {
    BytesPerSector = bytesPerSector;
    TotalSec = static_cast<int64_t>(Image.size() / bytesPerSector);
  }

  // Fails for sectors outside the image and for sectors listed in
  // FailingSectors.
  bool ReadRaw(uint32_t count, void* buffer, int64_t sector) override {
    ++Reads;
    const int64_t end = sector + static_cast<int64_t>(count);
    if (sector < 0 || end > TotalSec) return false;
    for (int64_t bad : FailingSectors)
      if (bad >= sector && bad < end) return false;
    std::memcpy(buffer, Image.data() + sector * BytesPerSector, static_cast<size_t>(count) * BytesPerSector);
    return true;
  }

  // Lets the scan loop read on worker threads.
  bool ReadsConcurrently() const override { return Concurrent; }

  std::vector<uint8_t> Image;
  std::vector<int64_t> FailingSectors;
  std::atomic<int> Reads{0};
  bool Concurrent = false;
};

}  // namespace testsupport
