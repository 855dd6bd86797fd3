// Reads a session file from arbitrary bytes into a drive list (no devices of
// this computer to match), then writes what was read and checks that the
// written session reads again completely.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/stream.h"
#include "engine/devices/devicelist.h"
#include "engine/model/drivelist.h"
#include "engine/model/sessionfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TDeviceList devices;
  TDriveList drives;
  TMemoryStream stream(std::vector<uint8_t>(data, data + size));
  LoadSession(drives, stream, &devices, false);
  TMemoryStream written;
  if (!SaveSession(drives, written, false)) std::abort();
  written.SetPosition(0);
  TDeviceList devicesAgain;
  TDriveList again;
  if (!LoadSession(again, written, &devicesAgain, false) || again.Count() != drives.Count()) std::abort();
  return 0;
}
