// What wiping asks of the system: the folder where the live volume that a
// drive reads is mounted. It is a replaceable function, so tests can point a
// wipe at a folder of their own.
#pragma once

#include <functional>
#include <string>

class TCustomDrive;

struct TWipeEnvironment {
  // The mount point of the volume the drive reads, or empty when the drive
  // does not lie on a mounted volume of this computer.
  std::function<std::string(const TCustomDrive& drive)> VolumeRoot;
  // Where the volume is mounted through FUSE (which the wipe does not
  // reach), or empty.
  std::function<std::string(const TCustomDrive& drive)> FuseMount;
};

// The environment wiping uses; starts with LiveVolumeRoot.
TWipeEnvironment& WipeEnvironment();
// Puts the real system's function back.
void ResetWipeEnvironment();

// The mount point of the drive's volume when its device is a logical drive
// of this computer (a volume of the volume table, not a physical disk, an
// image file or a device of a session that this computer lacks); else
// empty.
std::string LiveVolumeRoot(const TCustomDrive& drive);

// The FUSE mount point of the drive's volume when its device is a logical
// drive of this computer whose block device a FUSE file system has mounted;
// else empty.
std::string FuseVolumeRoot(const TCustomDrive& drive);
