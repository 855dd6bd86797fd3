// The block devices of the system as sysfs lists them, and the BIOS-style
// numbering of physical disks: 0 and 1 are the floppy drives <dev>/fd0 and
// <dev>/fd1, 128 + k is the k-th whole disk under <sys>/block in a stable
// natural order (sd*, vd*, nvme*n*, mmcblk*, then loop* with a backing file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/diskrecords.h"
#include "platform/sysroots.h"

// One whole device or partition.
struct BlockDeviceEntry {
  std::string name;               // kernel name: "sda", "sda1", "sr0", "fd0"
  std::string devicePath;         // its node: <dev>/<name>
  std::string sysPath;            // its sysfs folder; empty when it has none
  std::string parent;             // a partition's whole device ("sda"); empty otherwise
  bool removable = false;         // the whole device's removable flag
  uint64_t sysfsSectors = 0;      // sysfs size in 512-byte units; 0 when unknown
  uint32_t logicalBlockSize = 0;  // the whole device's queue/logical_block_size; 0 when unknown
  uint32_t maxTransferBytes = 0;  // the whole device's queue/max_sectors_kb x 1024; 0 when unknown
  uint64_t startSector = 0;       // a partition's start in 512-byte units
  uint32_t partitionNumber = 0;   // 0 for whole devices
  std::string majorMinor;         // sysfs dev, for example "8:1"
  std::string backingFile;        // the file a loop device (or its whole device) reads; empty otherwise
};

// The file that the loop device of the sysfs folder sysPath reads, without
// the kernel's " (deleted)" mark; empty for a device that is no loop device
// or has no file.
std::string LoopBackingFile(const std::string& sysPath);

// Orders device names as people count them: "sdz" before "sdaa", "loop2"
// before "loop10". Letter runs compare by length first, digit runs by value.
bool NaturalNameLess(const std::string& a, const std::string& b);

class DiskTable {
 public:
  // Lists <sys>/block. Returns 0, or an errno value when that folder cannot
  // be read (the table is then empty but floppies are still found).
  int Load(const SystemRoots& roots);

  // The device of a BIOS-style disk number: 0 and 1 the floppy nodes (when
  // they exist), 128 + k the k-th whole disk. False for any other number and
  // for absent disks.
  bool FindDisk(int diskNumber, BlockDeviceEntry& out) const;

  // The whole disks, in disk-number order (index k is disk 128 + k).
  const std::vector<BlockDeviceEntry>& Disks() const { return disks_; }
  // Optical drives (sr*), in natural order.
  const std::vector<BlockDeviceEntry>& OpticalDrives() const { return optical_; }
  // RAID and device-mapper devices (md*, dm-*), in natural order.
  const std::vector<BlockDeviceEntry>& VirtualDevices() const { return virtual_; }
  // The floppy drive 0 or 1 when its node exists.
  bool FindFloppy(int index, BlockDeviceEntry& out) const;

  // The partitions of a whole device, ordered by partition number.
  std::vector<BlockDeviceEntry> Partitions(const BlockDeviceEntry& whole) const;

  // The partition layout of a whole device (the stand-in of the drive-layout
  // query): offsets and lengths from sysfs, type bytes from its partition
  // table. Hidden sectors are counted in bytesPerSector units.
  std::vector<PartitionInfoRecord> DriveLayout(const BlockDeviceEntry& whole, uint32_t bytesPerSector) const;

  const SystemRoots& Roots() const { return roots_; }

 private:
  BlockDeviceEntry ReadEntry(const std::string& name, const std::string& sysPath, const BlockDeviceEntry* whole) const;

  SystemRoots roots_;
  std::vector<BlockDeviceEntry> disks_, optical_, virtual_;
};

class BlockDevice;

// The logical sector size of an open device: BLKSSZGET for a block device,
// else sysfs's logical_block_size of its whole device, else 2048 for an
// optical drive and 512 for anything else.
uint32_t SectorSizeOf(const BlockDevice& device, const BlockDeviceEntry& entry);

// A partition's record: offset, length, hidden sectors (saturated at 32
// bits) and number from sysfs, type and boot flag as given.
PartitionInfoRecord MakePartitionInfo(const BlockDeviceEntry& partition, uint32_t bytesPerSector, uint8_t type, bool boot);
