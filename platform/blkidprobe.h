// Read-only libblkid probes: the file system and label on a volume, and the
// partition type bytes of a disk's partition table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FileSystemProbe {
  std::string type;   // "vfat", "ntfs", "iso9660", ...; empty when none was found
  std::string label;  // empty when the file system has none
};

// Looks for a file-system superblock on the device or image at path.
// Returns 0 (out.type empty when nothing was recognised) or an errno value
// when the probe cannot be set up.
int ProbeFileSystem(const std::string& path, FileSystemProbe& out);

struct PartitionTypeEntry {
  uint32_t number = 0;   // partition number as the kernel numbers it
  uint8_t type = 0;      // MBR type byte; 0 for other table kinds
  bool boot = false;     // MBR boot indicator set
};

// Reads the partition table of the disk or image at path. Returns 0 (an empty
// list when the disk has no table) or an errno value.
int ProbePartitionTypes(const std::string& path, std::vector<PartitionTypeEntry>& out);
