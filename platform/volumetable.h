// The deterministic table of volumes that stands in for drive letters
// (drive number 1 = A: to 26 = Z:): A: and B: the floppy drives, then from C:
// the optical drives, then the volumes: the partitions of each whole disk in
// disk-number order (a disk without partitions counts when it holds a file
// system), then RAID and device-mapper devices (their partitions, or the
// device itself). Volumes beyond Z: get no letter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/diskrecords.h"
#include "platform/disktable.h"

// Drive types as the system's drive-type query reports them.
enum DriveTypeValue : uint32_t {
  driveUnknown = 0,
  driveRemovable = 2,
  driveFixed = 3,
  driveRemote = 4,
  driveCdRom = 5,
  driveRamDisk = 6,
};

struct VolumeEntry {
  int driveNumber = 0;            // 1 = A:
  char letter = 0;                // 'A' to 'Z'
  uint32_t driveType = driveUnknown;
  BlockDeviceEntry device;        // the volume's own device
  BlockDeviceEntry disk;          // the whole device that holds it (the device itself when unpartitioned)
  PartitionInfoRecord partition;  // the stand-in of the partition-information query
  std::string mountPoint;         // where it is mounted; empty when it is not
  std::string fileSystem;         // libblkid's type; empty when none was recognised
  std::string label;
};

class VolumeTable {
 public:
  // Builds the table from the disk table, libblkid probes and the mount
  // table. Returns 0; the table is whatever could be found.
  int Load(const DiskTable& disks);

  // The volume with that drive number, or nullptr.
  const VolumeEntry* Find(int driveNumber) const;
  const std::vector<VolumeEntry>& Entries() const { return entries_; }

 private:
  void Add(VolumeEntry e, int driveNumber);
  void AddDeviceVolumes(const DiskTable& disks, const BlockDeviceEntry& whole, bool needFileSystem, uint32_t driveType);

  std::vector<VolumeEntry> entries_;
  std::vector<std::pair<std::string, std::string>> mounts_;  // major:minor -> mount point
  int next_ = 3;
};

// Parses /proc/self/mountinfo text into (major:minor, mount point) pairs in
// file order; octal escapes in mount points are decoded.
std::vector<std::pair<std::string, std::string>> ParseMountInfo(const std::string& text);
