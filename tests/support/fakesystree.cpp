/*
 * Lays out a Linux-like dev directory, sys/block and mountinfo below a root directory, with
 * ordinary files in place of devices. A disk or partition gets one-line attribute files plus a dev
 * node, which is either a file of the wanted size or a symlink to an image. The constructor makes
 * the base directories that the later calls write into, and running counters supply device numbers
 * and mount ids.
 */
#include "tests/support/fakesystree.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// Creates missing parent directories, so callers can name nested attributes such as
// loop/backing_file directly.
void WriteAttr(const fs::path& path, const std::string& value) {
  fs::create_directories(path.parent_path());
  std::ofstream f(path, std::ios::trunc);
  f << value << "\n";
}

// The inner block closes the new file before it is resized. Growing it writes no data, so a large
// disk costs little space, and it reads as zeros.
void MakeSparse(const std::string& path, uint64_t bytes) {
  { std::ofstream f(path, std::ios::binary | std::ios::trunc); }
  fs::resize_file(path, bytes);
}

}  // namespace

FakeSystemTree::FakeSystemTree(const std::string& root) : root_(root) {
  fs::create_directories(root_ + "/dev");
  fs::create_directories(root_ + "/sys/block");
  std::ofstream(root_ + "/mountinfo", std::ios::trunc);
}

SystemRoots FakeSystemTree::Roots() const {
  SystemRoots r;
  r.dev = root_ + "/dev";
  r.sys = root_ + "/sys";
  r.mountInfo = root_ + "/mountinfo";
  return r;
}

std::string FakeSystemTree::WriteSysfs(const std::string& name, uint64_t bytes, const DiskOptions& o) {
  const fs::path dir = root_ + "/sys/block/" + name;
  fs::create_directories(dir / "queue");
  // sysfs counts size in 512-byte units whatever the logical block size: 1 MiB gives 2048 even
  // with 4096-byte blocks.
  WriteAttr(dir / "size", std::to_string(bytes / 512));
  WriteAttr(dir / "removable", o.removable ? "1" : "0");
  // With the counter at 2 this gives 250:32. A number passed in options leaves the counter alone.
  const std::string dev = o.majorMinor.empty() ? "250:" + std::to_string(nextMinor_++ * 16) : o.majorMinor;
  WriteAttr(dir / "dev", dev);
  WriteAttr(dir / "queue/logical_block_size", std::to_string(o.logicalBlockSize));
  if (o.maxSectorsKb) WriteAttr(dir / "queue/max_sectors_kb", std::to_string(o.maxSectorsKb));
  if (!o.backingFile.empty()) WriteAttr(dir / "loop/backing_file", o.backingFile);
  return root_ + "/dev/" + name;
}

std::string FakeSystemTree::AddDevice(const std::string& name, uint64_t bytes, const DiskOptions& options) {
  const std::string node = WriteSysfs(name, bytes, options);
  MakeSparse(node, bytes);
  return node;
}

// The image must already exist, as its length becomes the disk size. Pass an absolute path,
// because a relative link target is resolved from the dev directory.
std::string FakeSystemTree::AddDeviceImage(const std::string& name, const std::string& image, const DiskOptions& options) {
  const std::string node = WriteSysfs(name, fs::file_size(image), options);
  fs::create_symlink(image, node);
  return node;
}

std::string FakeSystemTree::AddPartition(const std::string& disk, uint32_t number, uint64_t start, uint64_t sectors,
                                         const std::string& image) {
  // A disk name ending in a digit needs a separator: sda and 1 give sda1, nvme0n1 and 1 give
  // nvme0n1p1.
  const std::string name = disk + (std::isdigit(static_cast<unsigned char>(disk.back())) ? "p" : "") + std::to_string(number);
  const fs::path dir = root_ + "/sys/block/" + disk + "/" + name;
  WriteAttr(dir / "partition", std::to_string(number));
  WriteAttr(dir / "start", std::to_string(start));
  WriteAttr(dir / "size", std::to_string(sectors));
  WriteAttr(dir / "dev", "250:" + std::to_string(nextMinor_++ * 16 + static_cast<int>(number)));
  const std::string node = root_ + "/dev/" + name;
  if (image.empty())
    MakeSparse(node, sectors * 512);
  else
    fs::create_symlink(image, node);
  return node;
}

// Creates only the dev node, with no sysfs entry.
std::string FakeSystemTree::AddFloppy(int n, uint64_t bytes, const std::string& image) {
  const std::string node = root_ + "/dev/fd" + std::to_string(n);
  if (image.empty())
    MakeSparse(node, bytes);
  else
    fs::create_symlink(image, node);
  return node;
}

// Appends, so earlier mounts stay listed. The mount point is written as given, and a space in it
// would split the field.
void FakeSystemTree::AddMount(const std::string& majorMinor, const std::string& mountPoint) {
  std::ofstream f(root_ + "/mountinfo", std::ios::app);
  f << mountId_ << " 1 " << majorMinor << " / " << mountPoint << " rw,relatime - vfat /dev/x rw\n";
  ++mountId_;
}

void FakeSystemTree::RemoveDevice(const std::string& name) {
  fs::remove_all(root_ + "/sys/block/" + name);
  // Removes a symlink itself and leaves its image in place.
  fs::remove(root_ + "/dev/" + name);
}

}  // namespace testsupport
