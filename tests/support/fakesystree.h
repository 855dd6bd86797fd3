// A fake system tree for tests of the block-device layer and the sector
// I/O: <root>/dev with image files standing in for device nodes,
// <root>/sys/block with the sysfs attributes the layer reads, and a mount
// table, all below a folder the test owns.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sysroots.h"

namespace testsupport {

// How a fake whole device looks in sysfs.
struct FakeDiskOptions {
  bool removable = false;
  uint32_t logicalBlockSize = 512;
  uint32_t maxSectorsKb = 0;  // 0: no max_sectors_kb attribute
  std::string backingFile;    // loop devices: loop/backing_file
  std::string majorMinor;     // sysfs dev; made up when empty
};

class FakeSystemTree {
 public:
  using DiskOptions = FakeDiskOptions;

  // Creates <root>/dev, <root>/sys/block and an empty <root>/mountinfo.
  explicit FakeSystemTree(const std::string& root);

  // Roots for the platform layer that point into this tree.
  SystemRoots Roots() const;
  const std::string& Root() const { return root_; }

  // Adds a whole device (a disk, sr*, md*, dm-*) of the given length: a
  // sparse file <dev>/<name> and its sysfs folder. Returns the node's path.
  std::string AddDevice(const std::string& name, uint64_t bytes, const DiskOptions& options = DiskOptions());
  // As AddDevice, with the node a symbolic link to an existing image file.
  std::string AddDeviceImage(const std::string& name, const std::string& image, const DiskOptions& options = DiskOptions());
  // Adds partition number of disk: start and length in 512-byte units,
  // sysfs attributes and a node (a sparse file, or a link to image).
  std::string AddPartition(const std::string& disk, uint32_t number, uint64_t start, uint64_t sectors,
                           const std::string& image = std::string());
  // Adds the floppy node <dev>/fd<n> as a sparse file of the given length,
  // or a link to image.
  std::string AddFloppy(int n, uint64_t bytes, const std::string& image = std::string());
  // Adds a line to the mount table.
  void AddMount(const std::string& majorMinor, const std::string& mountPoint);
  // Removes a device's node and sysfs folder (the device vanishes).
  void RemoveDevice(const std::string& name);

 private:
  std::string WriteSysfs(const std::string& name, uint64_t bytes, const DiskOptions& options);
  std::string root_;
  int nextMinor_ = 0;
  int mountId_ = 100;
};

}  // namespace testsupport
