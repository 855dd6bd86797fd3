/*
 * Builds fake system trees of disks, partitions and FAT images and checks which volumes are listed
 * and which letters they get. A DiskTable is loaded from the tree first and the VolumeTable is
 * then loaded from it, so devices and mounts have to be in place before either load. Entries are
 * looked up by drive number, where 1 is A.
 */
#include "platform/volumetable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/fakesystree.h"
#include "tests/support/testsupport.h"

namespace {

using testsupport::FakeSystemTree;

// A FAT image made with mkfs.fat, or an empty text when the tool is missing.
std::string MakeFat(const testsupport::TempDir& dir, const std::string& name, uint64_t bytes, const std::string& label) {
  if (!testsupport::HaveProgram("mkfs.fat")) return {};
  const std::string path = dir.File(name);
  testsupport::WriteFileText(path, "");
  // mkfs.fat takes the size of the file system from the file, so the file gets its full length
  // first.
  std::filesystem::resize_file(path, bytes);
  if (testsupport::Run({"mkfs.fat", "-n", label, path}) != 0) return {};
  return path;
}

TEST(ParseMountInfo, TakesDeviceNumbersAndDecodesMountPoints) {
  const auto mounts = ParseMountInfo(
      "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
      "40 27 8:1 / /media/my\\040disk rw - vfat /dev/sda1 rw\n"
      "garbage\n");
  // The line without the expected fields is skipped, and the other two keep their order.
  ASSERT_EQ(mounts.size(), 2u);
  EXPECT_EQ(mounts[1].first, "8:1");
  EXPECT_EQ(mounts[1].second, "/media/my disk");
}

TEST(VolumeTable, LettersFollowFloppiesOpticalDrivesThenVolumes) {
  testsupport::TempDir dir;
  const std::string fat = MakeFat(dir, "data.fat", 8 << 20, "MYDATA");
  const std::string whole = MakeFat(dir, "whole.fat", 4 << 20, "WHOLE");
  if (fat.empty() || whole.empty()) GTEST_SKIP() << "mkfs.fat is not installed";
  FakeSystemTree tree(dir.Path());
  tree.AddFloppy(0, 1474560);
  tree.AddDevice("sr0", 1 << 20);
  tree.AddDevice("sda", 64 << 20);
  tree.AddPartition("sda", 1, 2048, 8192);
  tree.AddPartition("sda", 2, 16384, 16384, fat);
  FakeSystemTree::DiskOptions removable;
  removable.removable = true;
  // sdc is added before sdb on purpose or not, the expected letters follow the names: F for sdb, G
  // for sdc1.
  tree.AddDevice("sdc", 8 << 20, removable);
  tree.AddPartition("sdc", 1, 2048, 4096);
  tree.AddDeviceImage("sdb", whole);
  tree.AddDevice("sdd", 4 << 20);  // no partitions, no file system: no volume
  tree.AddDevice("md0", 4 << 20);  // RAID devices count without a file system
  std::string sda2Dev;
  {
    std::ifstream f(dir.Path() + "/sys/block/sda/sda2/dev");
    // The tree chooses the device numbers, so the number is read back to make the mount line match
    // sda2.
    f >> sda2Dev;
  }
  tree.AddMount(sda2Dev, "/media/my\\040data");

  DiskTable disks;
  ASSERT_EQ(disks.Load(tree.Roots()), 0);
  VolumeTable table;
  ASSERT_EQ(table.Load(disks), 0);

  struct Want { char letter; const char* device; uint32_t type; } want[] = {
      {'A', "fd0", driveRemovable}, {'C', "sr0", driveCdRom}, {'D', "sda1", driveFixed}, {'E', "sda2", driveFixed},
      {'F', "sdb", driveFixed},     {'G', "sdc1", driveRemovable}, {'H', "md0", driveFixed},
  };
  // The exact count shows that sdd, with neither partitions nor a file system, got no entry, while
  // sda1 counts even though it was given no image.
  ASSERT_EQ(table.Entries().size(), std::size(want));
  for (const auto& w : want) {
    // Turns the letter into a drive number, so 'C' gives 3.
    const VolumeEntry* v = table.Find(w.letter - 'A' + 1);
    ASSERT_NE(v, nullptr) << w.letter;
    EXPECT_EQ(v->letter, w.letter);
    EXPECT_EQ(v->device.name, w.device) << w.letter;
    EXPECT_EQ(v->driveType, w.type) << w.letter;
  }
  EXPECT_EQ(table.Find(2), nullptr);  // B: without a second floppy

  const VolumeEntry* e = table.Find(5);
  EXPECT_EQ(e->disk.name, "sda");
  EXPECT_EQ(e->label, "MYDATA");
  EXPECT_EQ(e->fileSystem, "vfat");
  EXPECT_EQ(e->mountPoint, "/media/my data");
  // Sector counts become bytes here: 16384 sectors of 512 bytes are 8388608, for the offset and
  // the length alike.
  EXPECT_EQ(e->partition.StartingOffset, 16384 * 512);
  EXPECT_EQ(e->partition.PartitionLength, 16384 * 512);
  EXPECT_EQ(e->partition.PartitionNumber, 2u);

  const VolumeEntry* f = table.Find(6);
  EXPECT_EQ(f->label, "WHOLE");
  // A file system on the whole disk has no partition entry, so its range starts at 0 and covers
  // all 4 MiB.
  EXPECT_EQ(f->partition.StartingOffset, 0);
  EXPECT_EQ(f->partition.PartitionLength, 4 << 20);
  EXPECT_EQ(table.Find(1)->partition.PartitionLength, 1474560);
}

TEST(VolumeTable, VolumesBeyondZGetNoLetter) {
  testsupport::TempDir dir;
  FakeSystemTree tree(dir.Path());
  tree.AddDevice("sda", 64 << 20);
  // Each partition is 64 sectors long and starts 64 after the one before, from 2112 for the first,
  // so they touch but never overlap.
  for (uint32_t n = 1; n <= 30; ++n) tree.AddPartition("sda", n, 2048 + n * 64, 64);
  DiskTable disks;
  ASSERT_EQ(disks.Load(tree.Roots()), 0);
  VolumeTable table;
  table.Load(disks);
  // C to Z are 24 letters, so the last six of the 30 partitions are left out of the table
  // altogether.
  ASSERT_EQ(table.Entries().size(), 24u);
  // Drive 3 is sda1, so drive 26 is sda24. This also needs the partitions in order of number, as
  // sorting by text would put sda10 before sda2.
  EXPECT_EQ(table.Find(26)->device.name, "sda24");
  EXPECT_EQ(table.Find(27), nullptr);
}

}  // namespace
