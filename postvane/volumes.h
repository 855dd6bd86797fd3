// The mounted volumes, which stand in for drive letters in the drive boxes:
// read from the mount table of the process and sorted into the kinds that
// the drive boxes can leave out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class VolumeKind { Removable, Fixed, Network, CdRom, Ram, Other };

struct Volume {
  std::string mountPoint;
  std::string source;  // the device or share mounted there
  std::string fsType;
  std::string label;  // the volume label; empty when none is known
  VolumeKind kind = VolumeKind::Other;
  unsigned major = 0, minor = 0;
};

// The volumes of a mount table in the form of /proc/self/mountinfo, in its
// order, with their kind from the file-system type and the device (removable
// from removable(major, minor)). Malformed lines are skipped; at most
// kMaxVolumes lines are read.
std::vector<Volume> ParseMountInfo(std::string_view text, bool (*removable)(unsigned major, unsigned minor));

inline constexpr size_t kMaxVolumes = 4096;

// The volumes mounted now, with labels from /dev/disk/by-label.
std::vector<Volume> MountedVolumes();

// The volume whose mount point holds path (the longest matching mount
// point); nullptr when none does.
const Volume* VolumeOfPath(const std::vector<Volume>& volumes, const std::string& path);
