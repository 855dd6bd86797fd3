// A device of this computer: a physical disk read through the physical-disk
// object (by BIOS-style disk number) or a logical drive read through the
// logical-drive object (by drive number, also CD and DVD drives).
#pragma once

#include <cstdint>
#include <string>

#include "engine/devices/device.h"
#include "platform/disktable.h"

enum TLocalDeviceKind : uint8_t { ldPhysicalDisk = 0, ldLogicalDrive = 1 };

class TLocalDevice : public TDevice {
 public:
  static constexpr uint32_t kAudioSectorBytes = 2352;

  TLocalDevice() = default;

  // Passes the read to the physical-disk object (kind 0) or the
  // logical-drive object (kind 1); false for any other kind or when that
  // object does not exist.
  bool ReadRaw(uint32_t count, void* buffer, int64_t sector) override;
  // The base record, then u8 Kind and u32 DriveNumber.
  bool LoadFromStream(TStream& stream) override;
  bool SaveToStream(TStream& stream) override;
  std::string StreamClassName() const override { return "TLOCALDEVICE"; }
  // True when path lies on a whole disk beneath this device's block device,
  // unless the options allow saving on the same device.
  bool DestinationOnSource(const std::string& path) const override;
  std::u16string DestinationOnSourceReason() const override;

  // Reads count raw 2352-byte audio sectors of a CD drive (kind 1 only, else
  // false). After a failed piece the rest is read sector by sector and each
  // sector that fails alone comes back as zeros; the fifth such sector in a
  // row fails the read.
  bool ReadAudioSectors(int64_t sector, uint32_t count, void* buffer);

  // The block device this device reads; false when it cannot be found.
  bool FindBlockDevice(BlockDeviceEntry& entry) const;
  // The kernel name of the block device this device reads ("sda", "sdb1",
  // "sr0"), or empty when it cannot be found.
  std::string BlockDeviceName() const;

  uint8_t Kind = ldPhysicalDisk;
  uint32_t DriveNumber = 0;  // disk number 0 to 255, or drive number 1 = A: to 26 = Z:
};
