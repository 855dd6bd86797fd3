// The destination guard: finds the whole disks that lie under a folder or a
// device, through the folder's device number, the mount table and the sysfs
// parents, slaves and loop backing files (never by comparing path prefixes),
// so that saving and imaging can refuse a destination on the disk they read.
#pragma once

#include <set>
#include <string>

#include "platform/sysroots.h"

// What a recovery reads: a block device by its kernel name ("sda", "sda2",
// "dm-0", "loop0") or an image file by its path. Both may be empty.
struct GuardSource {
  std::string blockDevice;
  std::string imageFile;
};

class DestinationGuard {
 public:
  explicit DestinationGuard(SystemRoots roots = SystemRoots()) : roots_(std::move(roots)) {}

  // The whole disks under the file system that holds path (symbolic links
  // followed; a path that does not exist counts by its nearest existing
  // ancestor). Empty when none can be found (tmpfs, network file systems).
  std::set<std::string> DisksOfPath(const std::string& path) const;
  // The whole disks under a block device: its own whole disk, and for
  // device-mapper, RAID and loop devices the disks below their slaves and
  // backing files. Empty when sysfs does not know the name.
  std::set<std::string> DisksOfDevice(const std::string& name) const;
  // The disks under a source: its block device's and its image file's.
  std::set<std::string> DisksOfSource(const GuardSource& source) const;
  // True when destination lies on a disk that also lies under the source.
  bool OnSourceDisk(const std::string& destination, const GuardSource& source) const;

  // The kernel name of the block device with that "major:minor" number, from
  // sysfs, else from the mount table's source of a file system with that
  // number; empty when neither knows it.
  std::string DeviceOfNumber(const std::string& majorMinor) const;

 private:
  std::set<std::string> DisksOfPathAt(const std::string& path, int depth) const;
  std::set<std::string> DisksOfDeviceAt(const std::string& name, int depth) const;
  // The sysfs folder of a whole device or a partition; empty when unknown.
  std::string SysfsFolder(const std::string& name, std::string* wholeDisk) const;
  std::string DeviceFromMountTable(const std::string& majorMinor) const;

  SystemRoots roots_;
};
