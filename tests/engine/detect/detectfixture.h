// Helpers of the drive-detection tests: PC-partitioned disk images made by
// sfdisk in a temporary folder with volumes made in place by mkfs.fat,
// mkfs.ext4, mkswap and mkntfs, byte patches of partition-table entries, and
// The Sleuth Kit's view of such an image (mmls for the partitions, fsstat -o
// for the file system of each) as the oracle of what detection must find.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/detect/partitionwalk.h"
#include "tests/support/testsupport.h"

namespace detecttest {

inline bool HaveDiskTools() {
  for (const char* tool : {"sfdisk", "mkfs.fat", "mcopy", "mmls", "fsstat"})
    if (!testsupport::HaveProgram(tool)) return false;
  return true;
}

// What a partition holds.
enum class Content { Fat12, Fat16, Fat32, Ext4, Swap, Ntfs, NtfsBootSector, Zeros };

inline bool HaveMkntfs() { return testsupport::HaveProgram("mkntfs"); }

// A boot sector that passes the NTFS boot-sector test and nothing more: no
// volume lies behind it.
inline std::vector<uint8_t> NtfsBootSector() {
  std::vector<uint8_t> b(512);
  b[0] = 0xEB;
  b[1] = 0x52;
  b[2] = 0x90;
  std::memcpy(b.data() + 3, "NTFS    ", 8);
  b[11] = 0x00;
  b[12] = 0x02;
  b[13] = 8;
  b[510] = 0x55;
  b[511] = 0xAA;
  return b;
}

// A partition of the sfdisk script: absolute start and length in sectors,
// its type byte; logical partitions follow the extended one (type 0x05 or
// 0x0F) in the list.
struct Part {
  int64_t start;
  int64_t sectors;
  uint8_t type;
  Content content = Content::Zeros;
  std::string label = "";
};

// A volume as a start and a length in sectors.
struct Extent {
  int64_t start = 0;
  int64_t sectors = 0;
  bool operator==(const Extent&) const = default;
  bool operator<(const Extent& o) const { return start < o.start || (start == o.start && sectors < o.sectors); }
};

inline std::ostream& operator<<(std::ostream& os, const Extent& e) {
  return os << "[" << e.start << " +" << e.sectors << "]";
}

inline std::string Hex(uint8_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%x", v);
  return text;
}

// Makes the volume of part at its place in image (512-byte sectors).
inline bool MakeVolume(const std::string& image, const Part& p) {
  const std::string kib = std::to_string(p.sectors / 2);
  const std::string offset = std::to_string(p.start);
  std::vector<std::string> label;
  if (!p.label.empty()) label = {"-n", p.label};
  // A FAT volume with one file: a volume whose root folder is empty does
  // not mount.
  auto fat = [&](const char* bits, const char* clusterSectors) {
    std::vector<std::string> argv = {"mkfs.fat", "-F", bits, "-s", clusterSectors, "--offset", offset};
    argv.insert(argv.end(), label.begin(), label.end());
    argv.push_back(image);
    argv.push_back(kib);
    if (testsupport::Run(argv) != 0) return false;
    const std::string file = image + ".txt";
    testsupport::WriteFileText(file, "hello\n");
    return testsupport::Run({"env", "MTOOLS_SKIP_CHECK=1", "mcopy", "-i", image + "@@" + std::to_string(p.start * 512),
                             file, "::/HELLO.TXT"}) == 0;
  };
  switch (p.content) {
    case Content::Fat12: return fat("12", "1");
    case Content::Fat16: return fat("16", "1");
    case Content::Fat32: return fat("32", "1");
    case Content::Ext4:
      return testsupport::Run({"mkfs.ext4", "-q", "-F", "-E", "offset=" + std::to_string(p.start * 512), image, kib}) ==
             0;
    case Content::Swap: {
      // mkswap writes at the start of its file: make it apart and copy it in.
      const std::string swap = image + ".swap";
      if (testsupport::Run({"truncate", "-s", std::to_string(p.sectors * 512), swap}) != 0) return false;
      if (testsupport::Run({"mkswap", "-q", swap}) != 0) return false;
      const bool ok = testsupport::Run({"dd", "if=" + swap, "of=" + image, "bs=512", "seek=" + offset,
                                        "conv=notrunc,sparse", "status=none"}) == 0;
      unlink(swap.c_str());
      return ok;
    }
    case Content::Ntfs: {
      // mkntfs writes at the start of its file: made apart (told where it
      // will lie) and copied in. An empty volume mounts.
      const std::string ntfs = image + ".ntfs";
      std::vector<std::string> argv = {"mkntfs", "-q", "-F", "-f", "-s", "512", "-p", offset};
      if (!p.label.empty()) argv.insert(argv.end(), {"-L", p.label});
      argv.push_back(ntfs);
      if (testsupport::Run({"truncate", "-s", std::to_string(p.sectors * 512), ntfs}) != 0) return false;
      if (testsupport::Run(argv) != 0) return false;
      const bool ok = testsupport::Run({"dd", "if=" + ntfs, "of=" + image, "bs=512", "seek=" + offset,
                                        "conv=notrunc,sparse", "status=none"}) == 0;
      unlink(ntfs.c_str());
      return ok;
    }
    case Content::NtfsBootSector: {
      const std::vector<uint8_t> b = NtfsBootSector();
      const int fd = open(image.c_str(), O_WRONLY);
      const bool ok = fd >= 0 && pwrite(fd, b.data(), b.size(), p.start * 512) == 512;
      if (fd >= 0) close(fd);
      return ok;
    }
    case Content::Zeros: return true;
  }
  return false;
}

// A sparse image of totalSectors with a DOS partition table of parts and
// their volumes; false when a tool failed.
inline bool MakeDisk(const std::string& image, int64_t totalSectors, const std::vector<Part>& parts) {
  if (testsupport::Run({"truncate", "-s", std::to_string(totalSectors * 512), image}) != 0) return false;
  std::string script = "label: dos\nunit: sectors\n";
  for (const Part& p : parts)
    script +=
        "start=" + std::to_string(p.start) + ", size=" + std::to_string(p.sectors) + ", type=" + Hex(p.type) + "\n";
  const std::string scriptFile = image + ".sfdisk";
  testsupport::WriteFileText(scriptFile, script);
  if (testsupport::Run(
          {"sh", "-c", "sfdisk -q --no-reread --no-tell-kernel \"$1\" < \"$2\"", "sh", image, scriptFile}) != 0)
    return false;
  for (const Part& p : parts)
    if (!MakeVolume(image, p)) return false;
  return true;
}

// Writes entry index of the table at sector (512-byte sectors).
inline void PatchEntry(const std::string& image, int64_t tableSector, int index, uint8_t type, uint32_t start,
                       uint32_t sectors) {
  uint8_t e[16] = {};
  e[4] = type;
  for (int i = 0; i < 4; ++i) {
    e[8 + i] = static_cast<uint8_t>(start >> (8 * i));
    e[12 + i] = static_cast<uint8_t>(sectors >> (8 * i));
  }
  const int fd = open(image.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, e, sizeof e, tableSector * 512 + 446 + index * 16), 16);
  close(fd);
}

// Reads entry index of the table at sector.
inline TPartitionEntry ReadEntry(const std::string& image, int64_t tableSector, int index) {
  std::vector<uint8_t> sector(512);
  const int fd = open(image.c_str(), O_RDONLY);
  if (fd >= 0) {
    (void)!pread(fd, sector.data(), sector.size(), tableSector * 512);
    close(fd);
  }
  return ReadPartitionEntry(sector.data(), index);
}

// The sectors of the file system at start as fsstat -o reports its range
// ("Total Range: 0 - 2047"); 0 when it names none.
inline int64_t SleuthKitVolumeSectors(const std::string& image, int64_t start) {
  std::string stat;
  if (testsupport::Run({"fsstat", "-o", std::to_string(start), image}, &stat) != 0) return 0;
  const std::string key = "Total Range: ";
  const size_t at = stat.find(key);
  if (at == std::string::npos) return 0;
  long long first = 0, last = -1;
  if (std::sscanf(stat.c_str() + at + key.size(), "%lld - %lld", &first, &last) != 2) return 0;
  return last - first + 1;
}

// The Sleuth Kit's view: every partition mmls lists in a table of number
// maxTable or below (0 the first table, 1 and on the extended tables) whose
// file system fsstat -o names FAT or NTFS.
inline std::vector<Extent> SleuthKitVolumes(const std::string& image, int maxTable = kMaxPartitionDepth) {
  std::vector<Extent> out;
  std::string listing;
  testsupport::Run({"mmls", image}, &listing);
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string row, slot;
    long long start = 0, end = 0, length = 0;
    if (!(fields >> row >> slot >> start >> end >> length)) continue;
    const size_t colon = slot.find(':');
    if (colon == std::string::npos || slot.find_first_not_of("0123456789:") != std::string::npos) continue;
    if (std::stoi(slot.substr(0, colon)) > maxTable) continue;
    std::string stat;
    if (testsupport::Run({"fsstat", "-o", std::to_string(start), image}, &stat) != 0) continue;
    if (stat.find("File System Type: FAT") == std::string::npos &&
        stat.find("File System Type: NTFS") == std::string::npos)
      continue;
    out.push_back({start, length});
  }
  return out;
}

}  // namespace detecttest
