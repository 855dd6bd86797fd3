/*
 * Answers questions about the file system under a path with statvfs, stat and statfs. The mount
 * point is found by resolving the path to something that exists, then climbing until the device
 * number changes; the network test asks about that mount point, so it also works for paths not yet
 * created.
 */
#include "platform/diskspace.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

std::string Parent(const std::string& p) {
  size_t slash = p.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return p.substr(0, slash);
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (!::getcwd(cwd, sizeof cwd)) return {};
  std::string base = cwd;
  if (base.back() != '/') base += '/';
  return base + path;
}

}  // namespace

int64_t FreeDiskBytes(const std::string& path, bool forCaller) {
  struct statvfs vfs;
  if (::statvfs(path.c_str(), &vfs) != 0) return -1;
  // f_bavail leaves out the blocks reserved for privileged users, which f_bfree includes.
  const uint64_t blocks = forCaller ? vfs.f_bavail : vfs.f_bfree;
  const uint64_t bytes = blocks * static_cast<uint64_t>(vfs.f_frsize);
  // Capped so that a huge value cannot turn negative and look like the -1 of a failure.
  return bytes > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(bytes);
}

std::string MountPointOf(const std::string& path) {
  std::string abs = Absolute(path);
  if (abs.empty()) return {};
  // Resolve links so a link into another file system leads to that one.
  char* real = nullptr;
  std::string cur = abs;
  // realpath fails on a missing path, so components are dropped until one resolves; failing at "/"
  // gives up.
  for (int depth = 0; depth < PATH_MAX && !(real = ::realpath(cur.c_str(), nullptr)); ++depth) {
    if (cur == "/") return {};
    cur = Parent(cur);
  }
  if (!real) return {};
  cur = real;
  std::free(real);
  struct stat st;
  if (::stat(cur.c_str(), &st) != 0) return {};
  // Walk up while the parent lies on the same device.
  while (cur != "/") {
    std::string parent = Parent(cur);
    struct stat pst;
    // If /mnt/usb/a and /mnt/usb share a device but /mnt has another, the climb stops at /mnt/usb.
    if (::stat(parent.c_str(), &pst) != 0 || pst.st_dev != st.st_dev) break;
    cur = parent;
  }
  return cur;
}

bool IsNetworkFileSystem(const std::string& path) {
  const std::string mount = MountPointOf(path);
  struct statfs fs;
  // A path that cannot be examined counts as local.
  if (mount.empty() || ::statfs(mount.c_str(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x5346414FUL:  // AFS
    case 0x73757245UL:  // Coda
    case 0x01021997UL:  // 9P
    case 0x00C36400UL:  // Ceph
      return true;
    default:
      return false;
  }
}
