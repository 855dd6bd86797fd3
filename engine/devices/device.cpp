#include "engine/devices/device.h"

#include "core/stream.h"

TDevice::TDevice() = default;
TDevice::~TDevice() = default;

bool TDevice::LoadFromStream(TStream&) { return false; }
bool TDevice::SaveToStream(TStream&) { return false; }

bool TDevice::ReadSec(uint32_t count, void* buffer, bool showErrors, int64_t sector) {
  return ReadSecUncached(count, buffer, showErrors, sector);
}

bool TDevice::ReadSecUncached(uint32_t count, void* buffer, bool, int64_t sector) {
  if (sector < 0 || sector >= TotalSec) return false;
  return ReadRaw(count, buffer, sector);
}

bool TDevice::SetCacheEnabled(bool value) {
  bool old = CacheEnabled != 0;
  CacheEnabled = value ? 1 : 0;
  return old;
}

void TDevice::ClearBadSectors() { BadSectors.clear(); }
