// Drive detection over a disk held in memory: the first eight bytes give
// the disk's sector count (little-endian, up to 2^40), the rest are its
// first sectors of 512 bytes; every other sector reads as zeros. Detection
// walks the partition tables and mounts the FAT volumes they point at.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/devices/device.h"
#include "engine/model/drivelist.h"

namespace {

class HeadDevice : public TDevice {
 public:
  HeadDevice(const uint8_t* data, size_t size, int64_t totalSectors) : bytes_(data, data + size) {
    BytesPerSector = 512;
    TotalSec = totalSectors;
    InfoFlags = ifPartitionTable;
  }
  bool ReadRaw(uint32_t count, void* buffer, int64_t sector) override {
    if (sector < 0 || sector + count > TotalSec) return false;
    const size_t len = size_t{count} * 512;
    auto* out = static_cast<uint8_t*>(buffer);
    std::memset(out, 0, len);
    const uint64_t offset = static_cast<uint64_t>(sector) * 512;
    if (offset < bytes_.size())
      std::memcpy(out, bytes_.data() + offset, std::min<uint64_t>(len, bytes_.size() - offset));
    return true;
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 + 512 || size > (2u << 20)) return 0;
  uint64_t total = 0;
  for (int i = 7; i >= 0; --i) total = (total << 8) | data[i];
  total = std::max<uint64_t>(1, total & ((uint64_t{1} << 40) - 1));
  HeadDevice device(data + 8, size - 8, static_cast<int64_t>(total));
  TDriveList list;
  list.DetectDrives(&device);
  list.dump();
  return 0;
}
