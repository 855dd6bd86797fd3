// Helpers of the NTFS tests: volume images made by mkntfs and filled through
// an ntfs-3g mount (FUSE) in a temporary folder, a drive over such an image,
// and The Sleuth Kit's view of the same image.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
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

// The bytes of an image of a volume at its start, with the means to find a
// record and its attributes (on a new volume, whose MFT is contiguous).
struct ImageBytes {
  std::vector<uint8_t> data;
  size_t clusterBytes = 0;
  size_t recordBytes = 0;
  size_t mftAt = 0;

  explicit ImageBytes(const std::string& image) : data(testsupport::ReadFileBytes(image)) {
    clusterBytes = size_t{GetLE16(&data[11])} * data[13];
    const auto perRecord = static_cast<int8_t>(data[64]);
    recordBytes = perRecord < 0 ? size_t{1} << -perRecord : perRecord * clusterBytes;
    mftAt = GetLE64(&data[48]) * clusterBytes;
  }
  size_t Record(uint64_t number) const { return mftAt + number * recordBytes; }
  // The record whose file-name attribute holds name (the first 1000
  // records); 0 when none.
  size_t RecordNamed(const std::u16string& name) const {
    for (uint64_t n = 0; n < 1000; ++n) {
      const size_t at = Record(n);
      if (at + recordBytes > data.size() || std::memcmp(&data[at], "FILE", 4) != 0) continue;
      const size_t fn = Attribute(at, atFileName);
      if (fn == 0) continue;
      const size_t value = fn + GetLE16(&data[fn + 20]);
      const size_t length = data[value + 64];
      if (length == name.size() && std::memcmp(&data[value + 66], name.data(), 2 * length) == 0) return at;
    }
    return 0;
  }
  // The number of the record at at.
  uint64_t NumberOf(size_t at) const { return (at - mftAt) / recordBytes; }
  // The header of the first attribute of type in the record at at; 0 when none.
  size_t Attribute(size_t at, uint32_t type) const {
    size_t offset = at + GetLE16(&data[at + 20]);
    while (offset + 8 <= at + recordBytes) {
      const uint32_t t = GetLE32(&data[offset]), length = GetLE32(&data[offset + 4]);
      if (t == type) return offset;
      if (t == atEnd || length == 0) return 0;
      offset += length;
    }
    return 0;
  }
  void Put32(size_t at, uint32_t value) { std::memcpy(&data[at], &value, 4); }
  void Put64(size_t at, uint64_t value) { std::memcpy(&data[at], &value, 8); }
};

// Runs rprobe with args, its standard error joined to its output in out;
// the exit status.
inline int RprobeJoined(const std::vector<std::string>& args, std::string& out) {
  std::vector<std::string> argv = {"sh", "-c", "\"$0\" \"$@\" 2>&1", testsupport::RprobeTool()};
  argv.insert(argv.end(), args.begin(), args.end());
  return testsupport::Run(argv, &out);
}

// Path -> size of the file lines ("path\tfile\tsize\t...") of rprobe's
// listing, each line after linePrefix (other lines are passed over).
inline std::map<std::string, int64_t> RprobeFileSizes(const std::string& out, const std::string& linePrefix = "") {
  std::map<std::string, int64_t> files;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(linePrefix, 0) != 0) continue;
    std::vector<std::string> fields;
    std::istringstream parts(line.substr(linePrefix.size()));
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    if (fields.size() >= 3 && fields[1] == "file") files[fields[0]] = std::stoll(fields[2]);
  }
  return files;
}

}  // namespace ntfstest
