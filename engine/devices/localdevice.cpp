/*
 * Routes the reads of a drive letter or physical disk to the sector I/O object of its kind. Kind
 * selects PDiskIO or LDiskIO, and DriveNumber is the key passed to it; while that object is null,
 * reads fail and lookups find nothing. The same pair leads to the block device whose name the
 * destination check compares with a path. A saved record adds just these two values to the base
 * record, so a loaded device means whatever has that number now.
 */
#include "engine/devices/localdevice.h"

#include <algorithm>
#include <cstring>

#include "core/debugbox.h"
#include "core/stream.h"
#include "core/translate.h"
#include "engine/devices/deviceoptions.h"
#include "engine/devices/sectorio.h"
#include "engine/diskio/ldiskio.h"
#include "engine/diskio/pdiskio.h"
#include "platform/samedisk.h"

namespace {

constexpr int kMaxAudioFailuresInARow = 5;

}  // namespace

bool TLocalDevice::ReadRaw(uint32_t count, void* buffer, int64_t sector) {
  const int number = static_cast<int>(DriveNumber);
  if (Kind == ldPhysicalDisk) return PDiskIO && PDiskIO->ReadSectors(number, count, buffer, sector);
  if (Kind == ldLogicalDrive) return LDiskIO && LDiskIO->ReadSectors(number, count, buffer, sector);
  return false;
}

bool TLocalDevice::ReadAudioSectors(int64_t sector, uint32_t count, void* buffer) {
  if (Kind != ldLogicalDrive || !LDiskIO) return false;
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t piece = count, left = count;
  int failures = 0;  // single sectors that failed in a row
  while (left > 0) {
    const uint32_t n = std::min(piece, left);
    if (LDiskIO->ReadAudioSectors(static_cast<int>(DriveNumber), sector, out, n)) {
      failures = 0;
    } else if (n > 1) {
      // The piece is read again sector by sector, so only the sectors that
      // fail on their own are lost.
      piece = 1;
      // Nothing has advanced yet, so the same sector comes next. piece stays 1 for the rest of the
      // call: if a read of 26 sectors fails, up to 26 single reads follow.
      continue;
    } else {
      // Up to four bad sectors in a row become zeros, which is silence; the fifth ends the call. A
      // good sector starts the count anew.
      if (++failures >= kMaxAudioFailuresInARow) return false;
      std::memset(out, 0, kAudioSectorBytes);
    }
    sector += n;
    out += size_t{n} * kAudioSectorBytes;
    left -= n;
  }
  return true;
}

bool TLocalDevice::FindBlockDevice(BlockDeviceEntry& entry) const {
  if (Kind == ldPhysicalDisk && PDiskIO) return PDiskIO->FindDisk(static_cast<int>(DriveNumber), entry);
  if (Kind == ldLogicalDrive && LDiskIO) {
    if (const VolumeEntry* v = LDiskIO->Volume(static_cast<int>(DriveNumber))) {
      entry = v->device;
      return true;
    }
  }
  return false;
}

std::string TLocalDevice::BlockDeviceName() const {
  BlockDeviceEntry entry;
  return FindBlockDevice(entry) ? entry.name : std::string();
}

bool TLocalDevice::DestinationOnSource(const std::string& path) const {
  if (DeviceOptions().AllowSavingOnSameDevice()) return false;
  const std::string name = BlockDeviceName();
  if (name.empty()) return false;
  // A nonempty name proves that the I/O object of this kind exists, so it can be used without
  // another null test.
  const SystemRoots& roots = Kind == ldPhysicalDisk ? PDiskIO->Roots() : LDiskIO->Roots();
  return PathOnSameDisk(path, name, roots);
}

std::u16string TLocalDevice::DestinationOnSourceReason() const {
  return Translate(
      "The folder lies on the disk that is being recovered, so saving there could overwrite the data to be "
      "recovered. The option \"Allow saving on drive to be recovered\" lifts this refusal.");
}

bool TLocalDevice::SaveToStream(TStream& s) {
  if (!TDevice::SaveToStream(s)) return false;
  try {
    // LoadFromStream reads the same order and widths: one byte, then four.
    s.WriteU8(Kind);
    s.WriteU32(DriveNumber);
    return true;
  } catch (const EStreamError& e) {
    DebugException("TLocalDevice.SaveToStream", e);
    return false;
  }
}

bool TLocalDevice::LoadFromStream(TStream& s) {
  if (!TDevice::LoadFromStream(s)) return false;
  try {
    Kind = s.ReadU8();
    DriveNumber = s.ReadU32();
    return true;
  } catch (const EStreamError& e) {
    DebugException("TLocalDevice.LoadFromStream", e);
    return false;
  }
}
