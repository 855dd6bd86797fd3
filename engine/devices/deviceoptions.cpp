/*
 * Keeps one process-wide pointer to the settings in force and answers from a static default set,
 * built on first use, while that pointer is null.
 */
#include "engine/devices/deviceoptions.h"

namespace {

IDeviceOptions* g_registered = nullptr;

}  // namespace

TDeviceOptionValues::TDeviceOptionValues() {
  physDriveAccess[0] = physDriveAccess[1] = true;
  for (int d = 128; d <= 143; ++d) physDriveAccess[d] = true;
}

bool TDeviceOptionValues::PhysDriveAccess(int disk) const {
  // The range test comes first, so -1 or 256 answers false without touching the array.
  return disk >= 0 && disk < static_cast<int>(physDriveAccess.size()) && physDriveAccess[disk];
}

IDeviceOptions& DeviceOptions() {
  static TDeviceOptionValues defaults;
  return g_registered ? *g_registered : defaults;
}

void SetDeviceOptions(IDeviceOptions* options) { g_registered = options; }
