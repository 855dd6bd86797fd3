// Helpers of the device tests: an in-memory device with a fault map, the
// device settings registered for one test, and the expected bytes of a
// sector.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "engine/devices/device.h"
#include "engine/devices/deviceoptions.h"
#include "engine/devices/readaheadcache.h"

namespace devicetest {

using Bytes = std::vector<uint8_t>;

// The content of sector s of a FaultyDevice: its number in the first eight
// bytes, then bytes that vary with the sector and the offset.
inline uint8_t SectorByte(int64_t s, size_t k) {
  if (k < 8) return static_cast<uint8_t>(static_cast<uint64_t>(s) >> (8 * k));
  return static_cast<uint8_t>(s * 31 + static_cast<int64_t>(k) * 7 + 1);
}

inline Bytes SectorBytes(int64_t s, uint32_t bps) {
  Bytes b(bps);
  for (size_t k = 0; k < bps; ++k) b[k] = SectorByte(s, k);
  return b;
}

// A device in memory. Sectors in `bad` fail every read that covers them;
// a sector in `failTimes` fails that many reads and then reads well. Every
// ReadRaw call is recorded as (sector, count).
class FaultyDevice : public TDevice {
 public:
  explicit FaultyDevice(int64_t sectors, uint16_t bytesPerSector = 512) {
    TotalSec = sectors;
    BytesPerSector = bytesPerSector;
    Name = u"fake";
  }
  bool ReadRaw(uint32_t count, void* buffer, int64_t sector) override {
    calls.emplace_back(sector, count);
    if (sector < 0 || sector + count > TotalSec) return false;
    bool failed = false;
    for (int64_t s = sector; s < sector + count; ++s) {
      if (bad.count(s)) failed = true;
      auto it = failTimes.find(s);
      if (it != failTimes.end() && it->second > 0) {
        --it->second;
        failed = true;
      }
    }
    if (failed) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < count; ++i)
      for (size_t k = 0; k < BytesPerSector; ++k) out[size_t{i} * BytesPerSector + k] = SectorByte(sector + i, k);
    return true;
  }

  std::set<int64_t> bad;
  std::map<int64_t, int> failTimes;
  std::vector<std::pair<int64_t, uint32_t>> calls;
};

// Device settings registered for the lifetime of the object.
class ScopedDeviceOptions : public TDeviceOptionValues {
 public:
  ScopedDeviceOptions() { SetDeviceOptions(this); }
  ~ScopedDeviceOptions() override { SetDeviceOptions(nullptr); }
  ScopedDeviceOptions(const ScopedDeviceOptions&) = delete;
  ScopedDeviceOptions& operator=(const ScopedDeviceOptions&) = delete;
};

// Turns the cache switch on for one test and empties the slots around it.
class ScopedCache {
 public:
  ScopedCache() {
    ReadAheadCache.Clear();
    ReadAheadCacheEnabled = true;
  }
  ~ScopedCache() {
    ReadAheadCacheEnabled = false;
    ReadAheadCache.Clear();
  }
};

// Whether sector i of buffer holds the fill bytes 0x20.
inline bool IsFilled(const Bytes& buffer, size_t i, uint32_t bps) {
  for (size_t k = 0; k < bps; ++k)
    if (buffer[i * bps + k] != 0x20) return false;
  return true;
}

// Whether sector i of buffer holds sector s of a FaultyDevice.
inline bool HoldsSector(const Bytes& buffer, size_t i, int64_t s, uint32_t bps) {
  return std::memcmp(buffer.data() + i * bps, SectorBytes(s, bps).data(), bps) == 0;
}

}  // namespace devicetest
