/*
 * Turns the mount table of the process into a list of volumes and finds the one a path lies on. A
 * line is first cut into fields at its blanks and only then are the escapes decoded, so that an
 * escaped blank can't split a mount point. ParseMountInfo gets its text and the removable test as
 * arguments and opens no file itself; MountedVolumes passes the real ones and then adds labels by
 * device number. VolumeOfPath works on the finished list alone.
 */
#include "postvane/volumes.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Mount-table fields escape blanks, tabs, newlines and backslashes as \ooo.
std::string Unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // The backslash and three digits must still be there. "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a
    // blank; a first digit above 3 would not fit a byte, so such text is copied as it stands.
    if (s[i] == '\\' && s.size() - i >= 4) {
      const char a = s[i + 1], b = s[i + 2], c = s[i + 3];
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// The fields are views into line and are valid only while its text is. A run of blanks counts as
// one separator, and no more than 64 fields are taken.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size() && fields.size() < 64) {
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// The first matching test decides: an iso9660 image mounted from a block device is CdRom before
// its removable flag is ever asked for. A null removable makes the remaining devices Fixed.
VolumeKind KindOf(const std::string& fsType, const std::string& source, unsigned major, unsigned minor,
                  bool (*removable)(unsigned, unsigned)) {
  static const char* const kNetwork[] = {"nfs", "nfs4", "cifs", "smb3",      "smbfs", "fuse.sshfs",
                                         "9p",  "afs",  "ceph", "glusterfs", "davfs", "fuse.davfs2"};
  for (const char* n : kNetwork)
    if (fsType == n) return VolumeKind::Network;
  if (fsType == "tmpfs" || fsType == "ramfs") return VolumeKind::Ram;
  if (fsType == "iso9660" || fsType == "udf" || source.rfind("/dev/sr", 0) == 0) return VolumeKind::CdRom;
  if (source.rfind("/dev/", 0) != 0 || major == 0) return VolumeKind::Other;
  return removable && removable(major, minor) ? VolumeKind::Removable : VolumeKind::Fixed;
}

bool SysfsRemovable(unsigned major, unsigned minor) {
  const std::string base = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
  // A partition's folder has no flag of its own, so the folder above it, that of the whole disk,
  // is tried next. If neither can be read, the device counts as not removable.
  for (const std::string& file : {base + "/removable", base + "/../removable"}) {
    std::ifstream in(file);
    char c = 0;
    if (in.get(c)) return c == '1';
  }
  return false;
}

}  // namespace

std::vector<Volume> ParseMountInfo(std::string_view text, bool (*removable)(unsigned, unsigned)) {
  std::vector<Volume> volumes;
  size_t pos = 0;
  size_t lines = 0;
  while (pos < text.size() && lines < kMaxVolumes) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lines;
    // id parent major:minor root mount-point options [optional...] - type source super-options
    const std::vector<std::string_view> f = Fields(line);
    size_t dash = 0;
    // The number of optional fields varies, so the lone "-" is searched for from index 6, behind
    // the six fixed fields. This leaves 0 free to mean that none was found.
    for (size_t i = 6; i < f.size(); ++i)
      if (f[i] == "-") {
        dash = i;
        break;
      }
    if (dash == 0 || f.size() < dash + 3) continue;
    Volume v;
    const std::string devno(f[2]);
    const size_t colon = devno.find(':');
    if (colon == std::string::npos) continue;
    v.major = static_cast<unsigned>(std::strtoul(devno.c_str(), nullptr, 10));
    v.minor = static_cast<unsigned>(std::strtoul(devno.c_str() + colon + 1, nullptr, 10));
    v.mountPoint = Unescape(f[4]);
    v.fsType = Unescape(f[dash + 1]);
    v.source = Unescape(f[dash + 2]);
    v.kind = KindOf(v.fsType, v.source, v.major, v.minor, removable);
    volumes.push_back(std::move(v));
  }
  return volumes;
}

std::vector<Volume> MountedVolumes() {
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream text;
  text << in.rdbuf();
  std::vector<Volume> volumes = ParseMountInfo(text.str(), SysfsRemovable);
  // Labels: the links of /dev/disk/by-label name the label and point at the
  // device; a device is matched by its device number.
  if (DIR* dir = opendir("/dev/disk/by-label")) {
    while (const dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      struct stat st;
      const std::string link = std::string("/dev/disk/by-label/") + e->d_name;
      // stat follows the link, so st_rdev is the number of the device itself.
      if (stat(link.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) continue;
      // A device can be mounted in several places and each of them gets the label; a label once
      // set is not replaced.
      for (Volume& v : volumes)
        if (v.major == major(st.st_rdev) && v.minor == minor(st.st_rdev) && v.label.empty())
          v.label = Unescape(e->d_name);
    }
    closedir(dir);
  }
  return volumes;
}

// The result points into volumes and is valid only as long as that list is unchanged. The
// character after the mount point must be a slash, so "/home2/x" is not inside "/home"; "/home/a"
// lies in both "/" and "/home", and the longer one wins.
const Volume* VolumeOfPath(const std::vector<Volume>& volumes, const std::string& path) {
  const Volume* best = nullptr;
  for (const Volume& v : volumes) {
    const std::string& m = v.mountPoint;
    const bool inside = path == m || (path.rfind(m, 0) == 0 && (m == "/" || path[m.size()] == '/'));
    if (inside && (!best || m.size() > best->mountPoint.size())) best = &v;
  }
  return best;
}
