#include "engine/diskio/blockread.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include "core/debugbox.h"
#include "core/strformat.h"

namespace {

bool MeansDeviceChanged(int error) {
  return error == ENODEV || error == ENXIO || error == ENOMEDIUM || error == ENODATA || error == EBADF;
}

std::string ErrorText(int error) {
  if (error == ENODATA) return "the device ended early (short read)";
  return std::strerror(error);
}

}  // namespace

TBlockReadResult ReadBlockSectors(const BlockDevice& device, int sectorShift, int64_t sector, uint32_t count,
                                  void* buffer, const PageBuffer& transfer, const char* who, int number) {
  if (!device.IsOpen() || sectorShift < 0) {
    DebugOutput(StrFormat("%s: device %d is not open or has no sector size", who, number), 1);
    return TBlockReadResult::DeviceChanged;
  }
  if (sector < 0 || sector > (std::numeric_limits<int64_t>::max() >> sectorShift) - count) {
    DebugOutput(StrFormat("%s: invalid sector %lld on device %d", who, static_cast<long long>(sector), number), 1);
    return TBlockReadResult::Failed;
  }
  if (count == 0) return TBlockReadResult::Ok;
  const uint64_t offset = static_cast<uint64_t>(sector) << sectorShift;
  const size_t length = static_cast<size_t>(count) << sectorShift;
  size_t done = 0;
  const int error = device.Read(offset, buffer, length, transfer.Data(), transfer.Size(), &done);
  if (error == 0) return TBlockReadResult::Ok;
  DebugOutput(StrFormat("%s: error reading device %d at sector %lld, count %u: %s (%zu of %zu bytes read)", who, number,
                        static_cast<long long>(sector), count, ErrorText(error).c_str(), done, length),
              1);
  return MeansDeviceChanged(error) ? TBlockReadResult::DeviceChanged : TBlockReadResult::Failed;
}
