// The NTFS images of the drive tests, made once per test program: a small
// volume at 512-byte, 4 KiB and 64 KiB clusters with a few files and a named
// stream, and a 4 KiB-cluster volume with a compressed file of many hard
// links and a sparse file fragmented over several extension records.
#pragma once

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/ntfs/ntfsfixture.h"

namespace ntfsdrivetest {

using testsupport::Pattern;

using ntfstest::NtfsMount;

constexpr size_t kUnit = 65536;  // the compression unit at 4 KiB clusters
constexpr int kLinks = 30;
constexpr int kSparseBlocks = 300;
constexpr size_t kSparseBlock = 4096;

inline std::vector<uint8_t> SmallText() {
  const std::string text = "a small file that stays inside its MFT record\n";
  return {text.begin(), text.end()};
}
inline std::vector<uint8_t> DataFile() { return Pattern(300000, 1); }
inline std::vector<uint8_t> StreamValue() { return Pattern(9000, 3); }
inline std::vector<uint8_t> InnerFile() { return Pattern(20000, 2); }

// A compressed file: a compressible unit, two units that do not compress
// (stored as they are), two units of zeros (holes) and a compressible tail.
inline std::vector<uint8_t> CompressedContent() {
  std::vector<uint8_t> data;
  const std::string line = "compressible text, the same line again and again. ";
  while (data.size() < kUnit) data.insert(data.end(), line.begin(), line.end());
  data.resize(kUnit);
  const auto noise = Pattern(2 * kUnit, 7);
  data.insert(data.end(), noise.begin(), noise.end());
  data.resize(data.size() + 2 * kUnit, 0);
  for (int i = 0; i < 100; ++i) data.insert(data.end(), line.begin(), line.end());
  return data;
}

// The sparse file: kSparseBlocks blocks of data, each followed by a hole of
// the same size (the last one ends the file).
inline std::vector<uint8_t> SparseContent() {
  std::vector<uint8_t> data((2 * kSparseBlocks - 1) * kSparseBlock, 0);
  for (int i = 0; i < kSparseBlocks; ++i) {
    const auto block = Pattern(kSparseBlock, 100 + i);
    std::copy(block.begin(), block.end(), data.begin() + static_cast<ptrdiff_t>(2 * i * kSparseBlock));
  }
  return data;
}

inline std::string LinkName(int i) {
  return "a_hard_link_with_a_rather_long_name_number_" + std::to_string(i) + ".bin";
}

inline bool WriteAt(int fd, const std::vector<uint8_t>& data, off_t at) {
  return pwrite(fd, data.data(), data.size(), at) == static_cast<ssize_t>(data.size());
}

inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool ok = data.empty() || WriteAt(fd, data, 0);
  return close(fd) == 0 && ok;
}

struct Images {
  testsupport::TempDir dir;
  std::map<int, std::string> byCluster;  // cluster size -> image
  std::string attr;                      // compressed, hard links, sparse
  std::string skip;                      // why the images could not be made

  Images() {
    if (!ntfstest::HaveNtfsTools() || !ntfstest::HaveSleuthKit()) {
      skip = "mkntfs, ntfs-3g or The Sleuth Kit missing";
      return;
    }
    for (int cluster : {512, 4096, 65536}) {
      const std::string image = dir.File("c" + std::to_string(cluster) + ".img");
      if (!ntfstest::MakeNtfs(image, 8, cluster, {"-L", "Vol" + std::to_string(cluster)})) {
        skip = "mkntfs failed";
        return;
      }
      NtfsMount mount(image, dir.File("m" + std::to_string(cluster)));
      if (!mount.Mounted()) {
        skip = "ntfs-3g mount not available";
        return;
      }
      const std::string stream = "user.stream";
      const auto value = StreamValue();
      if (!WriteFile(mount.File("small.txt"), SmallText()) || !WriteFile(mount.File("data.bin"), DataFile()) ||
          mkdir(mount.File("sub").c_str(), 0755) != 0 || !WriteFile(mount.File("sub/inner.bin"), InnerFile()) ||
          setxattr(mount.File("data.bin").c_str(), stream.c_str(), value.data(), value.size(), 0) != 0 ||
          !mount.Unmount()) {
        skip = "filling the image failed";
        return;
      }
      byCluster[cluster] = image;
    }
    attr = dir.File("attr.img");
    if (!ntfstest::MakeNtfs(attr, 8, 4096)) {
      skip = "mkntfs failed";
      return;
    }
    NtfsMount mount(attr, dir.File("mattr"));
    if (!mount.Mounted()) {
      skip = "ntfs-3g mount not available";
      return;
    }
    // Files made in a folder flagged compressed are compressed.
    const uint32_t compressedFlag = 0x800;
    const uint8_t flagBE[4] = {0, 0, static_cast<uint8_t>(compressedFlag >> 8), 0};
    bool ok = mkdir(mount.File("cdir").c_str(), 0755) == 0 &&
              setxattr(mount.File("cdir").c_str(), "system.ntfs_attrib_be", flagBE, 4, 0) == 0 &&
              WriteFile(mount.File("cdir/c.bin"), CompressedContent());
    for (int i = 1; ok && i <= kLinks; ++i)
      ok = link(mount.File("cdir/c.bin").c_str(), mount.File(LinkName(i)).c_str()) == 0;
    const int fd = ok ? open(mount.File("sparse.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
    ok = fd >= 0;
    for (int i = 0; ok && i < kSparseBlocks; ++i)
      ok = WriteAt(fd, Pattern(kSparseBlock, 100 + i), static_cast<off_t>(2 * i * kSparseBlock));
    if (fd >= 0) ok = close(fd) == 0 && ok;
    if (!ok || !mount.Unmount()) skip = "filling the image failed";
  }
};

// The images, made at the first call.
inline const Images& TheImages() {
  static Images images;
  return images;
}

// The MFT record number of path in image (from fls -r -p); -1 when missing.
inline int64_t RecordOf(const std::string& image, const std::string& path) {
  std::string out;
  if (testsupport::Run({"fls", "-r", "-p", image}, &out) != 0) return -1;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || line.substr(tab + 1) != path) continue;
    const size_t space = line.find(' ');
    return std::stoll(line.substr(space + 1));
  }
  return -1;
}

// Standard output of a tool as bytes.
inline std::vector<uint8_t> ToolBytes(const std::vector<std::string>& argv) {
  std::string out;
  if (testsupport::Run(argv, &out) != 0) return {};
  return {out.begin(), out.end()};
}

// The whole attribute read with BlockReadAttribute in pieces of chunk bytes.
inline std::vector<uint8_t> ReadAll(TNTFSdrive& drive, const TNTFSAttrData& data, bool decompress, size_t chunk,
                                    bool* anyError = nullptr) {
  std::vector<uint8_t> out(static_cast<size_t>(data.DataSize()));
  size_t at = 0;
  while (at < out.size()) {
    bool error = false;
    const int64_t got = drive.BlockReadAttribute(data, decompress, false, static_cast<int64_t>(chunk),
                                                 static_cast<int64_t>(at), out.data() + at, &error);
    if (got <= 0) break;
    if (error && anyError) *anyError = true;
    at += static_cast<size_t>(got);
  }
  out.resize(at);
  return out;
}

}  // namespace ntfsdrivetest
