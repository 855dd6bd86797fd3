#include "platform/samedisk.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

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

// Undoes the octal escapes (\040 and the like) of a mount-table field.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && std::isdigit(static_cast<unsigned char>(field[i + 1])) &&
        std::isdigit(static_cast<unsigned char>(field[i + 2])) && std::isdigit(static_cast<unsigned char>(field[i + 3]))) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// The mount source the mount table gives for a file system number, or empty.
std::string MountSource(const std::string& majorMinor, const SystemRoots& roots) {
  std::ifstream f(roots.mountInfo);
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream fields(line);
    std::string id, parent, number;
    if (!(fields >> id >> parent >> number) || number != majorMinor) continue;
    const size_t dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    std::istringstream tail(line.substr(dash + 3));
    std::string type, source;
    if (tail >> type >> source) return Unescape(source);
  }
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

}  // namespace

std::set<std::string> DisksBeneath(const std::string& name, const SystemRoots& roots) {
  std::set<std::string> disks;
  CollectDisks(name, roots, 0, disks);
  return disks;
}

std::string BlockDeviceOfPath(const std::string& path, const SystemRoots& roots) {
  std::error_code ec;
  fs::path at = fs::absolute(path, ec);
  if (ec) return {};
  struct stat st {};
  while (::stat(at.c_str(), &st) != 0) {
    if (!at.has_relative_path()) return {};
    at = at.parent_path();
  }
  const std::string number = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  std::string name = DeviceByNumber(number, roots);
  if (name.empty()) name = NameOfSource(MountSource(number, roots), roots);
  return name;
}

bool PathOnSameDisk(const std::string& path, const std::string& source, const SystemRoots& roots) {
  const std::string holder = BlockDeviceOfPath(path, roots);
  if (holder.empty()) return false;
  const std::set<std::string> a = DisksBeneath(holder, roots), b = DisksBeneath(source, roots);
  for (const std::string& disk : a)
    if (b.count(disk)) return true;
  return false;
}
