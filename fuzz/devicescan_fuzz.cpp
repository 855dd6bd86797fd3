// The quick and full lost-drive scans over an arbitrary small device: the
// first bytes pick the geometry (sectors per track, cylinders), the rest is
// the device's sectors. Extended tables, boot sectors and the drives mounted
// from them are all made of the input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/detect/devicescan.h"
#include "engine/model/drivelist.h"
#include "tests/support/memorydevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  std::vector<uint8_t> image(data + 3, data + size);
  image.resize((image.size() + 511) / 512 * 512, 0);
  testsupport::MemoryDevice device(image);
  device.SectorsPerTrack = data[0];
  device.Cylinders = data[1];
  device.Heads = data[2];
  TDriveList drives;
  FindLostDrivesQuick(device, drives, 0, device.TotalSec - 1);
  FindLostDrives(device, drives, 0, device.TotalSec - 1, {});
  return 0;
}
