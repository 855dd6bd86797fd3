// Free space and the mount point of the file system that holds a path.
#pragma once

#include <cstdint>
#include <string>

// Free bytes of the file system that holds path: those an unprivileged
// caller may use (forCaller), or all free blocks. Returns -1 with errno set
// when the file system cannot be queried.
int64_t FreeDiskBytes(const std::string& path, bool forCaller);

// The mount point (without a trailing "/", except for "/" itself) of the file
// system that holds path or, when path does not exist, its nearest existing
// ancestor. A relative path is taken from the current folder. Empty when no
// part of the path can be examined.
std::string MountPointOf(const std::string& path);

// True when path (or its nearest existing ancestor) lies on a network file
// system (NFS, SMB/CIFS, AFS, Coda, 9P, Ceph, FUSE-based sshfs cannot be
// told apart and counts as local).
bool IsNetworkFileSystem(const std::string& path);
