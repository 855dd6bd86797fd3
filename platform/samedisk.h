// Which whole disks a file or a block device lives on, so that writers
// (image files, saved files, sessions) can refuse a destination on the disk
// they recover from. The answer comes from the file's st_dev, the mount
// table and sysfs (a partition's disk, the slaves of device-mapper and RAID
// devices), never from path prefixes. All roots are injectable.
#pragma once

#include <set>
#include <string>

#include "platform/sysroots.h"

// The kernel names of the whole disks beneath the block device name: the
// disk of a partition, the disks beneath every slave of a device-mapper or
// RAID device (followed to a bounded depth), or the device itself when it is
// a whole device without slaves. Empty when sysfs does not know name.
std::set<std::string> DisksBeneath(const std::string& name, const SystemRoots& roots);

// The kernel name of the block device that holds the file system of path
// (or, when path does not exist yet, of its nearest existing parent): the
// device whose sysfs "dev" is the file's st_dev, else the source device that
// the mount table names for that st_dev. Empty when the file system has no
// block device (tmpfs, network and overlay file systems) or path's folders
// cannot be reached.
std::string BlockDeviceOfPath(const std::string& path, const SystemRoots& roots);

// True when path's file system lies on a whole disk that is also beneath the
// block device source (a kernel name such as "sda", "sdb2" or "dm-0"). A
// file system on a loop device lies on the loop device and on the disks of
// the file system that holds its backing file. False when either side is
// unknown.
bool PathOnSameDisk(const std::string& path, const std::string& source, const SystemRoots& roots);

// The number (major:minor, as st_dev gives it) of the file system that holds
// path or, when path does not exist yet, its nearest existing parent; empty
// when none can be reached.
std::string FileSystemNumberOf(const std::string& path);

// True when the file system of that number is a mount of the file image: its
// block device is, or lies over, a loop device whose backing file is image,
// or the mount table names image (or such a device) as its source, as FUSE
// mounts of a file (ntfs-3g, fusefat) do. Files are compared by identity
// (device and inode), not by their path's text.
bool FileSystemIsMountOfFile(const std::string& number, const std::string& image, const SystemRoots& roots);
// As FileSystemIsMountOfFile for the file system that holds path.
bool PathInMountOfFile(const std::string& path, const std::string& image, const SystemRoots& roots);
