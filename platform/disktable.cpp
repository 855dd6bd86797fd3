/*
 * Reads the block devices that sysfs lists, sorts them into tables and answers lookups from these.
 * DiskTable::Load has to run first: it stores the roots that node paths are built from and fills
 * the vector that disk numbers index. ReadEntry turns one sysfs folder into an entry, for whole
 * devices during Load and for partitions on demand. Partitions and DriveLayout go back to sysfs at
 * each call, so they can show changes that the loaded tables do not.
 */
#include "platform/disktable.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <sys/stat.h>

#include "platform/blkidprobe.h"
#include "platform/blockdevice.h"

namespace fs = std::filesystem;

namespace {

// The first line of a sysfs attribute, without the line end; empty when it
// cannot be read.
std::string ReadAttribute(const std::string& path) {
  std::ifstream f(path);
  std::string line;
  if (!f || !std::getline(f, line)) return {};
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

// Anything but a plain run of digits gives 0, as does a number too large for 64 bits. The digit
// check also keeps out a sign, which std::stoull would accept: "-1" would come back as a huge
// number.
uint64_t ReadNumber(const std::string& path) {
  const std::string s = ReadAttribute(path);
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return 0;
  try {
    return std::stoull(s);
  } catch (...) {
    return 0;
  }
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The group a whole-disk name belongs to, in numbering order; -1 for names
// that are no physical disk.
int DiskGroup(const std::string& name, const std::string& sysPath) {
  // The whole name has to match, so "sda" is in group 0 but "sda1" in none. The array index is the
  // group number and thereby the sort order: moving a pattern renumbers the disks.
  static const std::regex kGroups[] = {std::regex("sd[a-z]+"), std::regex("vd[a-z]+"),
                                       std::regex("nvme[0-9]+n[0-9]+"), std::regex("mmcblk[0-9]+")};
  for (int i = 0; i < 4; ++i)
    if (std::regex_match(name, kGroups[i])) return i;
  if (std::regex_match(name, std::regex("loop[0-9]+")) && !LoopBackingFile(sysPath).empty()) return 4;
  return -1;
}

// End of the run of digits or of non-digits that starts at i, which must lie inside s. "nvme0n1"
// splits into "nvme", "0", "n" and "1".
size_t RunEnd(const std::string& s, size_t i) {
  const bool digit = std::isdigit(static_cast<unsigned char>(s[i]));
  while (i < s.size() && static_cast<bool>(std::isdigit(static_cast<unsigned char>(s[i]))) == digit) ++i;
  return i;
}

}  // namespace

std::string LoopBackingFile(const std::string& sysPath) {
  if (sysPath.empty()) return {};
  std::string file = ReadAttribute(sysPath + "/loop/backing_file");
  const std::string deleted = " (deleted)";
  if (file.size() > deleted.size() && file.compare(file.size() - deleted.size(), deleted.size(), deleted) == 0)
    file.resize(file.size() - deleted.size());
  return file;
}

// Walks both names run by run and decides at the first pair that differs. "sdz" and "sdaa" are one
// run each, of 3 and 4 letters, so the shorter comes first; "loop2" and "loop10" tie on "loop",
// then "2" is shorter than "10".
bool NaturalNameLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const size_t ie = RunEnd(a, i), je = RunEnd(b, j);
    std::string ra = a.substr(i, ie - i), rb = b.substr(j, je - j);
    const bool da = std::isdigit(static_cast<unsigned char>(ra[0])), db = std::isdigit(static_cast<unsigned char>(rb[0]));
    if (da != db) return da;
    if (da) {
      // Without leading zeros the longer digit run is the larger number, so the length test below
      // works for numbers of any size. For a run of zeros only, find_first_not_of gives npos and
      // the min keeps one "0".
      ra.erase(0, std::min(ra.find_first_not_of('0'), ra.size() - 1));
      rb.erase(0, std::min(rb.find_first_not_of('0'), rb.size() - 1));
    }
    if (ra.size() != rb.size()) return ra.size() < rb.size();
    if (ra != rb) return ra < rb;
    i = ie;
    j = je;
  }
  // The shared runs are equal here, so the name with less left over comes first: "sda" (0 left)
  // before "sda1" (1 left). Equal names give false, as std::sort requires.
  return a.size() - i < b.size() - j;
}

BlockDeviceEntry DiskTable::ReadEntry(const std::string& name, const std::string& sysPath,
                                      const BlockDeviceEntry* whole) const {
  BlockDeviceEntry e;
  e.name = name;
  e.devicePath = roots_.dev + "/" + name;
  e.sysPath = sysPath;
  e.sysfsSectors = ReadNumber(sysPath + "/size");
  e.majorMinor = ReadAttribute(sysPath + "/dev");
  if (whole) {
    e.parent = whole->name;
    e.backingFile = whole->backingFile;
    e.removable = whole->removable;
    e.logicalBlockSize = whole->logicalBlockSize;
    e.maxTransferBytes = whole->maxTransferBytes;
    e.startSector = ReadNumber(sysPath + "/start");
    e.partitionNumber = static_cast<uint32_t>(ReadNumber(sysPath + "/partition"));
  } else {
    e.removable = ReadAttribute(sysPath + "/removable") == "1";
    e.backingFile = LoopBackingFile(sysPath);
    e.logicalBlockSize = static_cast<uint32_t>(ReadNumber(sysPath + "/queue/logical_block_size"));
    const uint64_t kb = ReadNumber(sysPath + "/queue/max_sectors_kb");
    // 4194303 is the largest count whose product with 1024 fits 32 bits; above it the value
    // becomes 0, unknown, instead of wrapping. 1280 gives 1310720.
    e.maxTransferBytes = kb > std::numeric_limits<uint32_t>::max() / 1024 ? 0 : static_cast<uint32_t>(kb * 1024);
  }
  return e;
}

int DiskTable::Load(const SystemRoots& roots) {
  roots_ = roots;
  disks_.clear();
  optical_.clear();
  virtual_.clear();
  const std::string blockDir = roots.sys + "/block";
  std::error_code ec;
  fs::directory_iterator it(blockDir, ec);
  if (ec) return ec.value();
  std::vector<std::pair<int, BlockDeviceEntry>> disks;
  for (const auto& d : it) {
    const std::string name = d.path().filename().string();
    const std::string sysPath = blockDir + "/" + name;
    const int group = DiskGroup(name, sysPath);
    if (group >= 0)
      disks.emplace_back(group, ReadEntry(name, sysPath, nullptr));
    else if (std::regex_match(name, std::regex("sr[0-9]+")))
      optical_.push_back(ReadEntry(name, sysPath, nullptr));
    else if (std::regex_match(name, std::regex("(md[0-9]+|dm-[0-9]+)")))
      virtual_.push_back(ReadEntry(name, sysPath, nullptr));
  }
  // Directory order is arbitrary; sorting by group, then name, makes position k, and so disk
  // number 128 + k, repeatable for the same set of disks.
  std::sort(disks.begin(), disks.end(), [](const auto& x, const auto& y) {
    return x.first != y.first ? x.first < y.first : NaturalNameLess(x.second.name, y.second.name);
  });
  for (auto& d : disks) disks_.push_back(std::move(d.second));
  auto byName = [](const BlockDeviceEntry& x, const BlockDeviceEntry& y) { return NaturalNameLess(x.name, y.name); };
  std::sort(optical_.begin(), optical_.end(), byName);
  // md devices before device-mapper ones, each in natural order.
  std::sort(virtual_.begin(), virtual_.end(), [&](const BlockDeviceEntry& x, const BlockDeviceEntry& y) {
    const bool xm = x.name.rfind("md", 0) == 0, ym = y.name.rfind("md", 0) == 0;
    return xm != ym ? xm : byName(x, y);
  });
  return 0;
}

bool DiskTable::FindFloppy(int index, BlockDeviceEntry& out) const {
  if (index != 0 && index != 1) return false;
  const std::string name = "fd" + std::to_string(index);
  if (!Exists(roots_.dev + "/" + name)) return false;
  const std::string sysPath = roots_.sys + "/block/" + name;
  // The node alone decides whether the drive exists; without a sysfs folder the entry keeps an
  // empty sysPath, for which Partitions returns an empty list.
  out = ReadEntry(name, Exists(sysPath) ? sysPath : std::string(), nullptr);
  out.removable = true;
  return true;
}

bool DiskTable::FindDisk(int diskNumber, BlockDeviceEntry& out) const {
  if (diskNumber == 0 || diskNumber == 1) return FindFloppy(diskNumber, out);
  if (diskNumber < 128) return false;
  const size_t k = static_cast<size_t>(diskNumber - 128);
  if (k >= disks_.size()) return false;
  out = disks_[k];
  return true;
}

std::vector<BlockDeviceEntry> DiskTable::Partitions(const BlockDeviceEntry& whole) const {
  std::vector<BlockDeviceEntry> parts;
  if (whole.sysPath.empty()) return parts;
  std::error_code ec;
  for (const auto& d : fs::directory_iterator(whole.sysPath, ec)) {
    const std::string name = d.path().filename().string();
    const std::string sysPath = whole.sysPath + "/" + name;
    // The folder also holds entries such as queue; a partition must both begin with the disk's
    // name and carry a partition attribute.
    if (name.rfind(whole.name, 0) != 0 || !Exists(sysPath + "/partition")) continue;
    parts.push_back(ReadEntry(name, sysPath, &whole));
  }
  std::sort(parts.begin(), parts.end(), [](const BlockDeviceEntry& x, const BlockDeviceEntry& y) {
    return x.partitionNumber < y.partitionNumber;
  });
  return parts;
}

PartitionInfoRecord MakePartitionInfo(const BlockDeviceEntry& partition, uint32_t bytesPerSector, uint8_t type, bool boot) {
  PartitionInfoRecord r;
  // sysfs counts in 512-byte units whatever the device's sector size, so start 2048 is byte
  // 1048576. That makes 256 hidden sectors of 4096 bytes, or 2048 of 512.
  const uint64_t offset = partition.startSector * 512;
  r.StartingOffset = static_cast<int64_t>(offset);
  r.PartitionLength = static_cast<int64_t>(partition.sysfsSectors * 512);
  const uint64_t hidden = bytesPerSector ? offset / bytesPerSector : 0;
  r.HiddenSectors = static_cast<uint32_t>(std::min<uint64_t>(hidden, std::numeric_limits<uint32_t>::max()));
  r.PartitionNumber = partition.partitionNumber;
  r.PartitionType = type;
  r.BootIndicator = boot ? 1 : 0;
  r.RecognizedPartition = type != 0 ? 1 : 0;
  return r;
}

std::vector<PartitionInfoRecord> DiskTable::DriveLayout(const BlockDeviceEntry& whole, uint32_t bytesPerSector) const {
  std::vector<PartitionTypeEntry> types;
  ProbePartitionTypes(whole.devicePath, types);
  std::vector<PartitionInfoRecord> layout;
  for (const auto& p : Partitions(whole)) {
    // A partition without an entry in types gets type 0 and no boot flag, and MakePartitionInfo
    // then sets its RecognizedPartition to 0.
    auto t = std::find_if(types.begin(), types.end(), [&](const PartitionTypeEntry& e) { return e.number == p.partitionNumber; });
    layout.push_back(MakePartitionInfo(p, bytesPerSector, t != types.end() ? t->type : 0, t != types.end() && t->boot));
  }
  return layout;
}

uint32_t SectorSizeOf(const BlockDevice& device, const BlockDeviceEntry& entry) {
  uint32_t size = 0;
  // A query that succeeds but reports 0 is passed over too, so the result is never 0 and can be
  // divided by.
  if (device.QuerySectorSize(size) == 0 && size) return size;
  if (entry.logicalBlockSize) return entry.logicalBlockSize;
  return entry.name.rfind("sr", 0) == 0 ? 2048 : 512;
}
