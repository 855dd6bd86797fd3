#include "platform/mounttable.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Undoes the octal escapes (\040 and the like) of a mount-table field.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '7' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// Bounds on what is read of the process table.
constexpr int kMaxProcesses = 65536;
constexpr int kMaxDescriptors = 4096;
constexpr size_t kMaxCommandLine = 64 * 1024;

// The device number of the device node path when it is a node of that kind.
bool NodeNumber(const std::string& path, mode_t kind, dev_t& number) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || (st.st_mode & S_IFMT) != kind) return false;
  number = st.st_rdev;
  return true;
}

// Whether the process folder has open both the block device and the FUSE
// device.
bool HoldsDeviceAndFuse(const fs::path& process, dev_t device, dev_t fuse) {
  bool hasDevice = false, hasFuse = false;
  std::error_code ec;
  int seen = 0;
  for (fs::directory_iterator it(process / "fd", ec), end; !ec && it != end && seen < kMaxDescriptors;
       it.increment(ec), ++seen) {
    struct stat st {};
    if (::stat(it->path().c_str(), &st) != 0) continue;
    if (S_ISBLK(st.st_mode) && st.st_rdev == device) hasDevice = true;
    if (S_ISCHR(st.st_mode) && st.st_rdev == fuse) hasFuse = true;
    if (hasDevice && hasFuse) return true;
  }
  return false;
}

// The arguments the process was started with (bounded).
std::vector<std::string> CommandLine(const fs::path& process) {
  std::ifstream f(process / "cmdline", std::ios::binary);
  std::string text(kMaxCommandLine, '\0');
  f.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(std::max<std::streamsize>(f.gcount(), 0)));
  std::vector<std::string> args;
  std::istringstream in(text);
  for (std::string arg; std::getline(in, arg, '\0');)
    if (!arg.empty()) args.push_back(arg);
  return args;
}

// Whether the argument names the mount point: the same absolute path, or a
// relative path (the daemon may have left the folder it was started in)
// that the mount point ends with.
bool NamesMountPoint(const std::string& arg, const std::string& mountPoint) {
  const std::string normal = fs::path(arg).lexically_normal().string();
  if (normal.empty() || normal == "." || normal.rfind("..", 0) == 0) return false;
  if (normal.front() == '/') return fs::path(mountPoint).lexically_normal().string() == normal;
  return mountPoint.size() > normal.size() && mountPoint.compare(mountPoint.size() - normal.size(), normal.size(),
                                                                 normal) == 0 &&
         mountPoint[mountPoint.size() - normal.size() - 1] == '/';
}

// The mount point among the FUSE mounts that name no device which a process
// holding the device open was started for; empty when none.
std::string FuseMountByDaemon(const std::string& name, const std::vector<MountRecord>& records,
                              const SystemRoots& roots) {
  std::vector<const MountRecord*> anonymous;
  for (const MountRecord& r : records)
    if (IsFuseType(r.type) && r.source.rfind("/", 0) != 0) anonymous.push_back(&r);
  dev_t device = 0, fuse = 0;
  if (anonymous.empty() || !NodeNumber(roots.dev + "/" + name, S_IFBLK, device) ||
      !NodeNumber(roots.dev + "/fuse", S_IFCHR, fuse))
    return {};
  std::error_code ec;
  int seen = 0;
  for (fs::directory_iterator it(roots.proc, ec), end; !ec && it != end && seen < kMaxProcesses;
       it.increment(ec), ++seen) {
    const std::string pid = it->path().filename().string();
    if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](unsigned char c) { return std::isdigit(c); }))
      continue;
    if (!HoldsDeviceAndFuse(it->path(), device, fuse)) continue;
    for (const std::string& arg : CommandLine(it->path()))
      for (const MountRecord* r : anonymous)
        if (NamesMountPoint(arg, r->mountPoint)) return r->mountPoint;
  }
  return {};
}

}  // namespace

std::vector<MountRecord> ReadMountTable(const std::string& mountInfo) {
  std::vector<MountRecord> records;
  std::ifstream f(mountInfo);
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream fields(line);
    std::string id, parent, root;
    MountRecord r;
    if (!(fields >> id >> parent >> r.number >> root >> r.mountPoint)) continue;
    const size_t dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    std::istringstream tail(line.substr(dash + 3));
    if (!(tail >> r.type >> r.source)) continue;
    r.mountPoint = Unescape(r.mountPoint);
    r.source = Unescape(r.source);
    records.push_back(std::move(r));
  }
  return records;
}

bool IsFuseType(const std::string& type) {
  return type == "fuse" || type == "fuseblk" || type.rfind("fuse.", 0) == 0;
}

std::string FuseMountOfDevice(const std::string& name, const SystemRoots& roots) {
  if (name.empty() || name.find('/') != std::string::npos) return {};
  const std::vector<MountRecord> records = ReadMountTable(roots.mountInfo);
  for (const MountRecord& r : records)
    if (IsFuseType(r.type) && r.source == "/dev/" + name) return r.mountPoint;
  return FuseMountByDaemon(name, records, roots);
}
