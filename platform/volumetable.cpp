/*
 * Assigns drive numbers to the block devices found and notes for each its mount point, file system
 * and partition record. Load reads the mount table first, because Add matches every new entry
 * against it, then walks floppies, optical drives, disks and virtual devices in that fixed order.
 * Apart from the floppies, entries draw their number from the shared counter next_, so the order
 * of the walk decides the letters.
 */
#include "platform/volumetable.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/blkidprobe.h"
#include "platform/blockdevice.h"

namespace {

std::string DecodeOctalEscapes(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // In "my\040disk" the digits 040 are octal for 32, a space, and i skips them. A backslash
    // without three octal digits behind it is copied as it stands.
    if (s[i] == '\\' && i + 3 < s.size()) {
      const std::string oct = s.substr(i + 1, 3);
      if (oct.size() == 3 && oct.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::stoi(oct, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// The device's length in bytes: sysfs when it knows it, else the device's
// own answer; 0 when neither is known.
uint64_t DeviceLength(const BlockDeviceEntry& e) {
  // sysfs counts in units of 512 bytes whatever the device's logical block size is.
  if (e.sysfsSectors) return e.sysfsSectors * 512;
  BlockDevice dev;
  uint64_t bytes = 0;
  if (dev.Open(e.devicePath, false) != 0 || dev.QuerySize(bytes) != 0) return 0;
  return bytes;
}

PartitionInfoRecord WholeDevicePartition(const BlockDeviceEntry& e) {
  PartitionInfoRecord r;
  r.PartitionLength = static_cast<int64_t>(DeviceLength(e));
  return r;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ParseMountInfo(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> mounts;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, majorMinor, root, mountPoint;
    // Splitting at white space works because the kernel escapes blanks inside mount points;
    // decoding must therefore come after the split. A line with fewer than five fields is skipped.
    if (fields >> id >> parent >> majorMinor >> root >> mountPoint)
      mounts.emplace_back(majorMinor, DecodeOctalEscapes(mountPoint));
  }
  return mounts;
}

// Numbers beyond 26 are dropped here, so callers may keep counting. Number 3 gives 'A' + 2, which
// is C.
void VolumeTable::Add(VolumeEntry e, int driveNumber) {
  if (driveNumber > 26) return;
  e.driveNumber = driveNumber;
  e.letter = static_cast<char>('A' + driveNumber - 1);
  for (const auto& m : mounts_) {
    // The first mount in file order wins when a device is mounted more than once.
    if (!e.device.majorMinor.empty() && m.first == e.device.majorMinor) {
      e.mountPoint = m.second;
      break;
    }
  }
  FileSystemProbe probe;
  // Entries whose type the caller has already probed are not probed a second time.
  if (e.fileSystem.empty() && ProbeFileSystem(e.device.devicePath, probe) == 0) {
    e.fileSystem = probe.type;
    e.label = probe.label;
  }
  entries_.push_back(std::move(e));
}

void VolumeTable::AddDeviceVolumes(const DiskTable& disks, const BlockDeviceEntry& whole, bool needFileSystem,
                                   uint32_t driveType) {
  const auto parts = disks.Partitions(whole);
  if (parts.empty()) {
    VolumeEntry e;
    if (needFileSystem) {
      FileSystemProbe probe;
      // Returning before next_ advances means that a disk with nothing recognisable on it uses up
      // no letter.
      if (ProbeFileSystem(whole.devicePath, probe) != 0 || probe.type.empty()) return;
      e.fileSystem = probe.type;
      e.label = probe.label;
    }
    e.driveType = driveType;
    e.device = e.disk = whole;
    e.partition = WholeDevicePartition(whole);
    Add(std::move(e), next_++);
    return;
  }
  const uint32_t bps = whole.logicalBlockSize ? whole.logicalBlockSize : 512;
  const auto layout = disks.DriveLayout(whole, bps);
  for (size_t i = 0; i < parts.size(); ++i) {
    VolumeEntry e;
    e.driveType = driveType;
    e.device = parts[i];
    e.disk = whole;
    // This relies on DriveLayout giving one record per partition, in the order of parts.
    e.partition = layout[i];
    Add(std::move(e), next_++);
  }
}

int VolumeTable::Load(const DiskTable& disks) {
  entries_.clear();
  next_ = 3;
  std::ifstream f(disks.Roots().mountInfo);
  mounts_ = ParseMountInfo(std::string(std::istreambuf_iterator<char>(f), {}));
  for (int i = 0; i < 2; ++i) {
    VolumeEntry e;
    if (!disks.FindFloppy(i, e.device)) continue;
    e.driveType = driveRemovable;
    e.disk = e.device;
    e.partition = WholeDevicePartition(e.device);
    // Floppies have fixed numbers 1 and 2, so a missing drive leaves its letter unused and C: does
    // not move.
    Add(std::move(e), i + 1);
  }
  for (const auto& cd : disks.OpticalDrives()) {
    VolumeEntry e;
    e.driveType = driveCdRom;
    e.device = e.disk = cd;
    Add(std::move(e), next_++);
  }
  for (const auto& d : disks.Disks()) AddDeviceVolumes(disks, d, true, d.removable ? driveRemovable : driveFixed);
  // Virtual devices are listed even when no file system is recognised on them.
  for (const auto& v : disks.VirtualDevices()) AddDeviceVolumes(disks, v, false, driveFixed);
  return 0;
}

const VolumeEntry* VolumeTable::Find(int driveNumber) const {
  for (const auto& e : entries_)
    if (e.driveNumber == driveNumber) return &e;
  return nullptr;
}
