/*
 * Decides raw disk access by trying it. Root passes at once; for other users each whole-disk block
 * node in the folder is opened read-only and closed again. The first refused permission ends the
 * walk with false, while other open errors are tolerated. If no disk is found, the answer is false
 * too.
 */
#include "platform/rawaccess.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

bool AllDigits(const char* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

// "nvme0n1" but not "nvme0n1p2"; "mmcblk0" but not "mmcblk0p1".
bool IsWholeDiskName(const char* name) {
  for (const char* prefix : {"sd", "hd", "vd", "xvd"}) {
    size_t n = std::strlen(prefix);
    if (std::strncmp(name, prefix, n) != 0) continue;
    const char* rest = name + n;
    if (!*rest) return false;
    for (; *rest; ++rest)
      if (*rest < 'a' || *rest > 'z') return false;
    return true;
  }
  if (std::strncmp(name, "mmcblk", 6) == 0) return AllDigits(name + 6);
  if (std::strncmp(name, "nvme", 4) == 0) {
    // The search starts after the prefix, so it finds the "n" behind the controller number:
    // "nvme0n1" splits into "0" and "1", while "nvme0n1p2" leaves "1p2", which is not all digits.
    const char* n = std::strchr(name + 4, 'n');
    if (!n) return false;
    std::string ctrl(name + 4, static_cast<size_t>(n - name - 4));
    return AllDigits(ctrl.c_str()) && AllDigits(n + 1);
  }
  return false;
}

bool PermissionRefused(int err) { return err == EACCES || err == EPERM; }

}  // namespace

bool HasRawDiskAccessAs(unsigned euid, const std::string& devRoot) {
  if (euid == 0) return true;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(devRoot.c_str()), ::closedir);
  if (!dir) return false;
  int disks = 0;
  // A bounded walk: /dev holds a few thousand entries at most.
  for (int guard = 0; guard < 100000; ++guard) {
    dirent* e = ::readdir(dir.get());
    if (!e) break;
    if (!IsWholeDiskName(e->d_name)) continue;
    std::string path = devRoot + "/" + e->d_name;
    struct stat st;
    // lstat does not follow links, so a symbolic link with a disk's name is not counted.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) continue;
    ++disks;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      continue;
    }
    // errno still belongs to open here, because close runs only on the branch that continues.
    if (PermissionRefused(errno)) return false;
  }
  return disks > 0;
}

bool HasRawDiskAccess(const std::string& devRoot) { return HasRawDiskAccessAs(::geteuid(), devRoot); }
