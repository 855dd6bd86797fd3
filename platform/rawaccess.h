// Whether this process may read whole disks, which is what administrator
// rights mean for the recovery program.
#pragma once

#include <string>

// True when the effective user is root, or when at least one whole-disk
// block device (sd*, hd*, vd*, xvd*, nvme<n>n<m>, mmcblk<n>) is found in
// devRoot and every one found opens read-only (a device without a medium
// counts as opened: only a refused permission counts against).
bool HasRawDiskAccess(const std::string& devRoot = "/dev");
// The same test for a given effective user id (tests).
bool HasRawDiskAccessAs(unsigned euid, const std::string& devRoot);
