#include "engine/model/wipeenvironment.h"

#include "engine/devices/localdevice.h"
#include "engine/devices/sectorio.h"
#include "engine/diskio/ldiskio.h"
#include "engine/model/customdrive.h"
#include "platform/disktable.h"
#include "platform/mounttable.h"
#include "platform/sysroots.h"
#include "platform/volumetable.h"

std::string LiveVolumeRoot(const TCustomDrive& drive) {
  const auto* device = dynamic_cast<const TLocalDevice*>(drive.Device);
  if (!device || device->Kind != ldLogicalDrive) return {};
  DiskTable disks;
  disks.Load(LDiskIO ? LDiskIO->Roots() : SystemRoots());
  VolumeTable volumes;
  volumes.Load(disks);
  const VolumeEntry* volume = volumes.Find(static_cast<int>(device->DriveNumber));
  if (!volume || volume->driveType == driveCdRom) return {};
  // The volume table is rebuilt here, so a drive number that now names
  // another volume than the one the drive was read from is caught by the
  // kernel name of the block device.
  const std::string expected = device->BlockDeviceName();
  if (!expected.empty() && volume->device.name != expected) return {};
  return volume->mountPoint;
}

std::string FuseVolumeRoot(const TCustomDrive& drive) {
  const auto* device = dynamic_cast<const TLocalDevice*>(drive.Device);
  if (!device || device->Kind != ldLogicalDrive) return {};
  return FuseMountOfDevice(device->BlockDeviceName(), LDiskIO ? LDiskIO->Roots() : SystemRoots());
}

namespace {

TWipeEnvironment SystemEnvironment() {
  TWipeEnvironment env;
  env.VolumeRoot = LiveVolumeRoot;
  env.FuseMount = FuseVolumeRoot;
  return env;
}

TWipeEnvironment& Environment() {
  static TWipeEnvironment env = SystemEnvironment();
  return env;
}

}  // namespace

TWipeEnvironment& WipeEnvironment() { return Environment(); }

void ResetWipeEnvironment() { Environment() = SystemEnvironment(); }
