// Helpers of the NTFS tests: volume images made by mkntfs and filled through
// an ntfs-3g mount (FUSE) in a temporary folder, a drive over such an image,
// and The Sleuth Kit's view of the same image.
#pragma once

#include <sys/stat.h>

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

}  // namespace ntfstest
