// The lines of the mount table (/proc/self/mountinfo): which file system
// number is mounted where, of which type, from which source.
#pragma once

#include <string>
#include <vector>

#include "platform/sysroots.h"

struct MountRecord {
  std::string number;      // the file system's major:minor, as st_dev gives it
  std::string mountPoint;  // octal escapes decoded
  std::string type;        // "ext4", "fuseblk", "fuse.sshfs", ...
  std::string source;      // "/dev/sda1", an image file, "tmpfs", ...; escapes decoded
};

// The records of the mount table file in file order; lines that cannot be
// read are passed over. Empty when the file cannot be read.
std::vector<MountRecord> ReadMountTable(const std::string& mountInfo);

// True for the types of FUSE file systems ("fuse", "fuseblk", "fuse.*").
bool IsFuseType(const std::string& type);

// The mount point of a FUSE mount of the block device name: one whose source
// is its device node (<dev>/name as the mount table writes it, "/dev/name"),
// or, for file systems such as fusefat whose mount names no device, one that
// a process holding the device and /dev/fuse open was started for (a
// mount point among its arguments). Empty when there is none.
std::string FuseMountOfDevice(const std::string& name, const SystemRoots& roots);
