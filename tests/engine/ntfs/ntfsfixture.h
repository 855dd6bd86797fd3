// Helpers of the NTFS tests: volume images made by mkntfs and filled through
// an ntfs-3g mount (FUSE) in a temporary folder, a drive over such an image,
// and The Sleuth Kit's view of the same image.
#pragma once

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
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

}  // namespace ntfstest
