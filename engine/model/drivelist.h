// Every drive the program knows: the volumes of the detected devices, the
// lost drives that scans and analysers rebuild, and the drives read from
// sessions. The list owns its drives (never their devices); the main window
// owns the one list.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/model/customdrive.h"

class TDevice;
class TStream;

class TDriveList {
 public:
  TDriveList();
  // Frees every drive.
  ~TDriveList();
  TDriveList(const TDriveList&) = delete;
  TDriveList& operator=(const TDriveList&) = delete;

  // Appends the drive and returns it (nullptr for nullptr). First, when the
  // drive's device is a logical drive other than a CD drive, or an image file
  // without a partition table, the device's DeviceFlagB becomes 0.
  TCustomDrive* Add(std::unique_ptr<TCustomDrive> drive);
  int Count() const { return static_cast<int>(drives_.size()); }
  // The drive at index; nullptr when out of range.
  TCustomDrive* Items(int index) const;
  // Frees and removes every drive.
  void Clear();
  // True when a drive has a drive-kind bit (a lost drive).
  bool HasLostDrives() const;
  // Frees and removes every lost drive; the others keep their order.
  void ClearLostDrives();
  // True when a drive lies on device.
  bool UsesDevice(const TDevice* device) const;
  // True when a drive of the list has the same device, PartOfs and
  // PartSectors as drive.
  bool DriveExists(const TCustomDrive* drive) const;
  // True when a drive on device without dfBootSectorRebuilt starts at sector
  // (PartOfs); the scans skip boot sectors they already know.
  bool HasDriveAtSector(const TDevice* device, int64_t sector) const;
  // Takes a drive that a scan created at a boot sector: sets its Flags to
  // dfFoundByBootSector, its device and the three numbers (the scans pass 0
  // sectors; the mount computes them), mounts it silently, appends the list
  // size and the translated "(bootsector found)" to its name and appends it
  // unless the mount failed or the list knows the drive (DriveExists).
  // Returns nullptr when the list took the drive; otherwise the drive goes
  // back to the caller.
  std::unique_ptr<TCustomDrive> AddDriveFromBootSec(TDevice* device, std::unique_ptr<TCustomDrive> drive,
                                                    int64_t partSectors, int64_t partOfs, int64_t posBootSec);
  // Drive detection on one device: walks its partition table, or names the
  // file system of an unpartitioned device, and appends every volume that
  // mounts. A failed read ends detection on that device.
  void DetectDrives(TDevice* device);
  // The partition walk from the table at sector; extendedBase is the start
  // of the first extended partition (0 while walking the first table).
  void DetectPartitions(TDevice* device, int64_t sector, int64_t extendedBase, int depth = 0);
  // Logs one line per drive.
  void dump() const;
  // Session files (sessionfile.h): writes every drive; reads and appends
  // the stored drives, matching their devices against the main window's
  // device list.
  bool SaveToStream(TStream& stream, bool showProgress);
  bool LoadFromStream(TStream& stream, bool showProgress);

 private:
  // Makes the main window forget the drive it shows when that is one of the
  // drives about to be freed, so that no tree keeps items of a freed drive.
  void ForgetShownDrive(bool (*freed)(const TCustomDrive&)) const;

  std::vector<std::unique_ptr<TCustomDrive>> drives_;
};
