/*
 * Reduces a path or a device name to the set of whole disks beneath it and compares two such sets.
 * A path becomes a device number through stat, then a kernel name through sysfs or, failing that,
 * the mount table. From the name the search descends through slaves and loop backing files; a
 * backing file is a path again, so the path and device searches call each other, with a shared
 * depth that ends cycles. The configured roots are the only state, and sysfs and the mount table
 * are read afresh on each query.
 */
#include "platform/destguard.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Stacked devices (a loop file on a dm device on md on disks) are followed
// this deep at most, so a loop that backs itself cannot recurse forever.
constexpr int kMaxStackDepth = 16;

std::string ReadFirstLine(const std::string& path) {
  std::ifstream f(path);
  std::string line;
  std::getline(f, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return names;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

bool IsFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The device number of the file system holding path or its nearest existing
// ancestor, as "major:minor"; empty when nothing of it exists.
std::string DeviceNumberOf(const std::string& path) {
  std::string current = path.empty() ? "." : path;
  // Drops one component per round until stat succeeds: "/mnt/new/a" is tried, then "/mnt/new",
  // then "/mnt". A relative path ends at ".".
  for (int i = 0; i < PATH_MAX; ++i) {
    struct stat st;
    if (::stat(current.c_str(), &st) == 0)
      return std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    if (current == "/" || current == ".") return {};
    while (current.size() > 1 && current.back() == '/') current.pop_back();
    const size_t slash = current.find_last_of('/');
    current = slash == std::string::npos ? "." : slash == 0 ? "/" : current.substr(0, slash);
  }
  return {};
}

// The mount table writes blanks and similar characters as a backslash with three octal digits, so
// "My\040Disk" becomes "My Disk". An incomplete sequence is copied as it stands.
std::string DecodeOctal(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size()) {
      const std::string digits = s.substr(i + 1, 3);
      if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
        out.push_back(static_cast<char>(std::strtol(digits.c_str(), nullptr, 8)));
        i += 3;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

}  // namespace

std::string DestinationGuard::SysfsFolder(const std::string& name, std::string* wholeDisk) const {
  // The name is joined into a sysfs path, so one that could lead out of the block folder is
  // refused.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return {};
  const std::string block = roots_.sys + "/block/";
  struct stat st;
  if (::stat((block + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    if (wholeDisk) *wholeDisk = name;
    return block + name;
  }
  // Partitions lie inside their disk's folder: "sda2" is found as sda/sda2, recognised by its
  // "partition" file, and wholeDisk becomes "sda".
  for (const std::string& disk : ListFolder(block)) {
    const std::string folder = block + disk + "/" + name;
    if (::stat((folder + "/partition").c_str(), &st) == 0) {
      if (wholeDisk) *wholeDisk = disk;
      return folder;
    }
  }
  return {};
}

std::string DestinationGuard::DeviceOfNumber(const std::string& majorMinor) const {
  if (majorMinor.empty()) return {};
  const std::string block = roots_.sys + "/block/";
  for (const std::string& disk : ListFolder(block)) {
    if (ReadFirstLine(block + disk + "/dev") == majorMinor) return disk;
    for (const std::string& part : ListFolder(block + disk)) {
      const std::string folder = block + disk + "/" + part;
      // The "partition" file tells partitions from the other entries in a disk's folder, such as
      // queue.
      if (IsFile(folder + "/partition") && ReadFirstLine(folder + "/dev") == majorMinor) return part;
    }
  }
  return DeviceFromMountTable(majorMinor);
}

// File systems without a device number of their own in sysfs (btrfs
// subvolumes, bind mounts of them) name their device as the mount source.
std::string DestinationGuard::DeviceFromMountTable(const std::string& majorMinor) const {
  std::ifstream f(roots_.mountInfo);
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream fields(line);
    std::string id, parent, number;
    if (!(fields >> id >> parent >> number) || number != majorMinor) continue;
    // The number of optional fields before " - " varies, so type and source are found from the
    // separator. In "36 25 0:42 / /data rw shared:1 - btrfs /dev/sda2 rw" the number is 0:42 and
    // the source /dev/sda2.
    const size_t dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    std::istringstream tail(line.substr(dash + 3));
    std::string type, source;
    if (!(tail >> type >> source)) continue;
    source = DecodeOctal(source);
    // Sources such as "tmpfs" or a network share name no device node; a later line with the same
    // number may still do so.
    if (source.rfind("/dev/", 0) != 0) continue;
    // Starting at index 4 keeps the slash, so "/dev/sda2" adds "/sda2" to the configured root.
    std::string node = roots_.dev + source.substr(4);
    if (char* real = ::realpath(node.c_str(), nullptr)) {
      std::string resolved = real;
      std::free(real);
      // A link such as /dev/mapper/x leads to the kernel name (dm-0); an
      // image standing in for a node keeps the node's own name.
      if (resolved.rfind(roots_.dev + "/", 0) == 0) node = resolved;
    }
    return BaseName(node);
  }
  return {};
}

std::set<std::string> DestinationGuard::DisksOfDeviceAt(const std::string& name, int depth) const {
  std::set<std::string> disks;
  if (depth > kMaxStackDepth) return disks;
  std::string whole;
  const std::string folder = SysfsFolder(name, &whole);
  if (folder.empty()) return disks;
  // A stacked device counts as a disk itself: for dm-0 on sda2 the result is dm-0 and sda.
  disks.insert(whole);
  const std::string wholeFolder = roots_.sys + "/block/" + whole;
  // For a partition of a stacked device the slaves are listed at the whole device, so both folders
  // are searched. For a whole device they are the same folder, and the set absorbs the repeats.
  for (const std::string& base : {folder, wholeFolder}) {
    for (const std::string& slave : ListFolder(base + "/slaves")) {
      const std::set<std::string> below = DisksOfDeviceAt(slave, depth + 1);
      disks.insert(below.begin(), below.end());
    }
  }
  // Devices other than loop devices lack this file, which reads as an empty line and ends the
  // descent here.
  const std::string backing = ReadFirstLine(wholeFolder + "/loop/backing_file");
  if (!backing.empty()) {
    const std::set<std::string> below = DisksOfPathAt(backing, depth + 1);
    disks.insert(below.begin(), below.end());
  }
  return disks;
}

std::set<std::string> DestinationGuard::DisksOfPathAt(const std::string& path, int depth) const {
  if (depth > kMaxStackDepth) return {};
  // The depth is passed on unchanged because turning a path into a device adds no layer. An
  // unknown device gives an empty name and so an empty set.
  return DisksOfDeviceAt(DeviceOfNumber(DeviceNumberOf(path)), depth);
}

std::set<std::string> DestinationGuard::DisksOfPath(const std::string& path) const { return DisksOfPathAt(path, 0); }

std::set<std::string> DestinationGuard::DisksOfDevice(const std::string& name) const {
  return DisksOfDeviceAt(name, 0);
}

std::set<std::string> DestinationGuard::DisksOfSource(const GuardSource& source) const {
  std::set<std::string> disks;
  if (!source.blockDevice.empty()) disks = DisksOfDevice(source.blockDevice);
  if (!source.imageFile.empty()) {
    const std::set<std::string> below = DisksOfPath(source.imageFile);
    disks.insert(below.begin(), below.end());
  }
  return disks;
}

// One common disk is enough: source sda2 gives sda, a destination on dm-0 over sda3 gives dm-0 and
// sda, so the answer is true. False also covers a source or destination whose disks cannot be
// found.
bool DestinationGuard::OnSourceDisk(const std::string& destination, const GuardSource& source) const {
  const std::set<std::string> sourceDisks = DisksOfSource(source);
  if (sourceDisks.empty()) return false;
  for (const std::string& disk : DisksOfPath(destination))
    if (sourceDisks.count(disk)) return true;
  return false;
}
