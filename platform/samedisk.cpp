#include "platform/samedisk.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/disktable.h"
#include "platform/mounttable.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMaxSlaveDepth = 8;

std::string FirstLine(const fs::path& path) {
  std::ifstream f(path);
  std::string line;
  if (!f || !std::getline(f, line)) return {};
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

// The sysfs folder of a block device and, for a partition, its whole disk.
bool FindSysfsFolder(const std::string& name, const SystemRoots& roots, fs::path& folder, std::string& disk) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return false;
  std::error_code ec;
  const fs::path block = fs::path(roots.sys) / "block";
  if (fs::is_directory(block / name, ec)) {
    folder = block / name;
    disk = name;
    return true;
  }
  for (const auto& whole : fs::directory_iterator(block, ec)) {
    const fs::path candidate = whole.path() / name;
    if (fs::exists(candidate / "partition", ec)) {
      folder = candidate;
      disk = whole.path().filename().string();
      return true;
    }
  }
  return false;
}

void CollectDisks(const std::string& name, const SystemRoots& roots, int depth, std::set<std::string>& disks) {
  fs::path folder;
  std::string disk;
  if (depth > kMaxSlaveDepth || !FindSysfsFolder(name, roots, folder, disk)) return;
  std::error_code ec;
  const fs::path slaves = fs::path(roots.sys) / "block" / disk / "slaves";
  bool any = false;
  for (const auto& slave : fs::directory_iterator(slaves, ec)) {
    any = true;
    CollectDisks(slave.path().filename().string(), roots, depth + 1, disks);
  }
  if (!any) disks.insert(disk);
}

// The block device whose sysfs "dev" attribute is majorMinor.
std::string DeviceByNumber(const std::string& majorMinor, const SystemRoots& roots) {
  std::error_code ec;
  for (const auto& whole : fs::directory_iterator(fs::path(roots.sys) / "block", ec)) {
    if (FirstLine(whole.path() / "dev") == majorMinor) return whole.path().filename().string();
    std::error_code ec2;
    for (const auto& part : fs::directory_iterator(whole.path(), ec2))
      if (fs::exists(part.path() / "partition", ec2) && FirstLine(part.path() / "dev") == majorMinor)
        return part.path().filename().string();
  }
  return {};
}

// The mount source the mount table gives for a file system number, or empty.
std::string MountSource(const std::string& majorMinor, const SystemRoots& roots) {
  for (const MountRecord& r : ReadMountTable(roots.mountInfo))
    if (r.number == majorMinor) return r.source;
  return {};
}

// The kernel name behind a mount source such as "/dev/sda2" or
// "/dev/mapper/vg-root"; the node is looked up below roots.dev.
std::string NameOfSource(const std::string& source, const SystemRoots& roots) {
  if (source.rfind("/dev/", 0) != 0) return {};
  const fs::path node = fs::path(roots.dev) / source.substr(5);
  fs::path folder;
  std::string disk;
  const std::string name = node.filename().string();
  if (FindSysfsFolder(name, roots, folder, disk)) return name;
  std::error_code ec;
  const fs::path target = fs::read_symlink(node, ec);
  if (ec) return {};
  const std::string resolved = target.filename().string();
  return FindSysfsFolder(resolved, roots, folder, disk) ? resolved : std::string();
}

// The file a loop device reads, as sysfs names it; empty for other devices.
std::string LoopFileOf(const std::string& name, const SystemRoots& roots) {
  if (name.empty() || name.find('/') != std::string::npos) return {};
  return LoopBackingFile((fs::path(roots.sys) / "block" / name).string());
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (a.empty() || b.empty() || ::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The block device of the file system with that number: the device whose
// sysfs "dev" it is, else the device the mount table names as its source.
std::string BlockDeviceOfNumber(const std::string& number, const SystemRoots& roots) {
  if (number.empty()) return {};
  std::string name = DeviceByNumber(number, roots);
  if (name.empty()) name = NameOfSource(MountSource(number, roots), roots);
  return name;
}

// The whole disks a write to the block device name reaches: those beneath
// it and, for a loop device, those beneath the file system that holds its
// backing file (followed to a bounded depth).
void CollectWrittenDisks(const std::string& name, const SystemRoots& roots, int depth, std::set<std::string>& disks) {
  if (depth > kMaxSlaveDepth) return;
  for (const std::string& disk : DisksBeneath(name, roots)) {
    if (!disks.insert(disk).second) continue;
    const std::string backing = LoopFileOf(disk, roots);
    if (!backing.empty()) CollectWrittenDisks(BlockDeviceOfPath(backing, roots), roots, depth + 1, disks);
  }
}

}  // namespace

std::set<std::string> DisksBeneath(const std::string& name, const SystemRoots& roots) {
  std::set<std::string> disks;
  CollectDisks(name, roots, 0, disks);
  return disks;
}

std::string FileSystemNumberOf(const std::string& path) {
  std::error_code ec;
  fs::path at = fs::absolute(path, ec);
  if (ec) return {};
  struct stat st {};
  while (::stat(at.c_str(), &st) != 0) {
    if (!at.has_relative_path()) return {};
    at = at.parent_path();
  }
  return std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
}

std::string BlockDeviceOfPath(const std::string& path, const SystemRoots& roots) {
  return BlockDeviceOfNumber(FileSystemNumberOf(path), roots);
}

bool PathOnSameDisk(const std::string& path, const std::string& source, const SystemRoots& roots) {
  const std::string holder = BlockDeviceOfPath(path, roots);
  if (holder.empty()) return false;
  std::set<std::string> written;
  CollectWrittenDisks(holder, roots, 0, written);
  for (const std::string& disk : DisksBeneath(source, roots))
    if (written.count(disk)) return true;
  return false;
}

bool FileSystemIsMountOfFile(const std::string& number, const std::string& image, const SystemRoots& roots) {
  if (number.empty() || image.empty()) return false;
  const std::string source = MountSource(number, roots);
  if (!source.empty() && source != "none" && SameFile(source, image)) return true;
  const std::string holder = BlockDeviceOfNumber(number, roots);
  if (holder.empty()) return false;
  for (const std::string& disk : DisksBeneath(holder, roots))
    if (SameFile(LoopFileOf(disk, roots), image)) return true;
  return false;
}

bool PathInMountOfFile(const std::string& path, const std::string& image, const SystemRoots& roots) {
  return FileSystemIsMountOfFile(FileSystemNumberOf(path), image, roots);
}
