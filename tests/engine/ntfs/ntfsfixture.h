// Helpers of the NTFS tests: volume images made by mkntfs and filled through
// an ntfs-3g mount (FUSE) in a temporary folder, a drive over such an image,
// and The Sleuth Kit's view of the same image.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/ntfs/ntfsdrive.h"
#include "tests/support/imagefiles.h"
#include "tests/support/testsupport.h"

namespace ntfstest {

using testsupport::FileDevice;
using testsupport::Pattern;

inline bool HaveNtfsTools() { return testsupport::HaveProgram("mkntfs") && testsupport::HaveProgram("ntfs-3g"); }
inline bool HaveSleuthKit() { return testsupport::HaveProgram("fls") && testsupport::HaveProgram("icat"); }

// mkntfs on a new image file of sizeMiB with the cluster size in bytes;
// true on success.
inline bool MakeNtfs(const std::string& image, int sizeMiB, int clusterSize = 4096,
                     std::vector<std::string> options = {}) {
  if (testsupport::Run({"truncate", "-s", std::to_string(sizeMiB) + "M", image}) != 0) return false;
  std::vector<std::string> argv = {"mkntfs", "-q", "-F", "-f", "-s", "512", "-c", std::to_string(clusterSize)};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(image);
  return testsupport::Run(argv) == 0;
}

// An ntfs-3g mount of an image for filling it; unmounted on destruction
// (or by Unmount, which the test calls before reading the image).
class NtfsMount {
 public:
  NtfsMount(const std::string& image, const std::string& mountPoint) : point_(mountPoint) {
    mkdir(point_.c_str(), 0700);
    mounted_ = testsupport::RunQuiet({"ntfs-3g", "-o", "streams_interface=xattr", image, point_}) == 0;
  }
  ~NtfsMount() { Unmount(); }
  NtfsMount(const NtfsMount&) = delete;
  NtfsMount& operator=(const NtfsMount&) = delete;
  // False when FUSE is not usable here (no /dev/fuse, not root).
  bool Mounted() const { return mounted_; }
  const std::string& Point() const { return point_; }
  // Path + "/" + name.
  std::string File(const std::string& name) const { return point_ + "/" + name; }
  // Flushes and unmounts; true when the image is complete.
  bool Unmount() {
    if (!mounted_) return true;
    mounted_ = false;
    return testsupport::Run({"umount", point_}) == 0 || testsupport::Run({"fusermount", "-u", point_}) == 0;
  }

 private:
  std::string point_;
  bool mounted_ = false;
};

// A drive mounted over an image file (or a part of it from partOfs).
struct MountedImage {
  std::unique_ptr<TDevice> device;
  std::unique_ptr<TNTFSdrive> drive;
  bool mounted = false;
};

inline MountedImage MountImage(const std::string& image, int64_t partOfs = 0, bool full = true) {
  MountedImage m;
  m.device = std::make_unique<FileDevice>(image);
  m.drive = std::make_unique<TNTFSdrive>();
  m.drive->Device = m.device.get();
  m.drive->PosBootSec = m.drive->PartOfs = partOfs;
  m.mounted = m.drive->MountDrive(true, full);
  return m;
}

// The bytes free on the mounted volume that holds path; 0 when unknown.
inline int64_t FreeBytes(const std::string& path) {
  struct statvfs st {};
  if (statvfs(path.c_str(), &st) != 0) return 0;
  return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

// Fills a mounted volume with files of pieceBytes in the new folder, then
// deletes every other one, so that a file written next that is larger than
// the free space left at the end lies in many pieces. The bytes free then;
// -1 on failure.
inline int64_t FillAndPunchHoles(const std::string& folder, size_t pieceBytes) {
  if (mkdir(folder.c_str(), 0755) != 0) return -1;
  int count = 0;
  while (FreeBytes(folder) > static_cast<int64_t>(4 * pieceBytes) && count < 100000) {
    const std::string file = folder + "/f" + std::to_string(count);
    testsupport::WriteFileBytes(file, Pattern(pieceBytes, 100 + count));
    struct stat st {};
    if (stat(file.c_str(), &st) != 0 || static_cast<size_t>(st.st_size) != pieceBytes) return -1;
    ++count;
  }
  for (int i = 0; i < count; i += 2)
    if (unlink((folder + "/f" + std::to_string(i)).c_str()) != 0) return -1;
  return count > 8 ? FreeBytes(folder) : -1;
}

// The raw (not fixed-up) bytes of MFT record number of the volume at the
// start of image, read where the MFT's first extent puts it; empty when the
// image is too short.
inline std::vector<uint8_t> RawMftRecord(const std::string& image, uint64_t number) {
  const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(image);
  if (bytes.size() < 512) return {};
  const uint64_t clusterBytes = static_cast<uint64_t>(GetLE16(&bytes[11])) * bytes[13];
  const auto perRecord = static_cast<int8_t>(bytes[64]);
  const uint64_t recordBytes = perRecord < 0 ? uint64_t{1} << -perRecord : perRecord * clusterBytes;
  const uint64_t at = GetLE64(&bytes[48]) * clusterBytes + number * recordBytes;
  if (at + recordBytes > bytes.size()) return {};
  return {bytes.begin() + static_cast<int64_t>(at), bytes.begin() + static_cast<int64_t>(at + recordBytes)};
}

// Writes data into image at byte offset (a fixture being built, never an
// image under test); true on success.
inline bool WriteImageBytes(const std::string& image, int64_t offset, const std::vector<uint8_t>& data) {
  const int fd = open(image.c_str(), O_WRONLY);
  if (fd < 0) return false;
  const bool ok = pwrite(fd, data.data(), data.size(), offset) == static_cast<ssize_t>(data.size());
  close(fd);
  return ok;
}

// The first cluster and length of the longest stretch of free clusters in
// the drive's cluster bitmap (cluster 0 is never counted).
inline std::pair<int64_t, int64_t> LongestFreeStretch(const TNTFSdrive& drive) {
  int64_t bestStart = 0, bestLength = 0;
  for (int64_t c = 1; c < drive.CountOfClusters;) {
    if (drive.IsClusterUsed(c)) {
      ++c;
      continue;
    }
    int64_t e = c;
    while (e < drive.CountOfClusters && !drive.IsClusterUsed(e)) ++e;
    if (e - c > bestLength) bestStart = c, bestLength = e - c;
    c = e;
  }
  return {bestStart, bestLength};
}

}  // namespace ntfstest
