/*
 * Builds a made-up system tree in a temporary folder and checks what DiskTable reads from it.
 * Devices are added first, then Load takes a picture of the tree, and the lookups by number, the
 * partition lists and the drive layouts work from the loaded table. Disk numbers start at 128 for
 * hard disks, while 0 and 1 belong to floppies. No real device is touched.
 */
#include "platform/disktable.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/fakesystree.h"
#include "tests/support/testsupport.h"

namespace {

using testsupport::FakeSystemTree;

// Runs of digits compare by value, so loop2 comes before loop10, and shorter letter suffixes come
// first, so sdz precedes sdaa. Each pair is tested both ways because a sort needs a strict order.
TEST(NaturalNameLess, OrdersAsPeopleCount) {
  struct Case { const char* a; const char* b; } cases[] = {
      {"sda", "sdb"}, {"sdz", "sdaa"}, {"loop2", "loop10"}, {"nvme0n2", "nvme0n10"},
      {"nvme1n1", "nvme10n1"}, {"mmcblk0", "mmcblk1"}, {"sr0", "sr1"}, {"md9", "md10"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(NaturalNameLess(c.a, c.b)) << c.a << " < " << c.b;
    EXPECT_FALSE(NaturalNameLess(c.b, c.a)) << c.b << " !< " << c.a;
  }
  EXPECT_FALSE(NaturalNameLess("sda", "sda"));
}

class DiskTableTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  FakeSystemTree tree{dir.Path()};
};

TEST_F(DiskTableTest, NumbersWholeDisksInStableNaturalOrder) {
  FakeSystemTree::DiskOptions backed;
  backed.backingFile = "/images/disk.img";
  // Created out of order, with devices that are no physical disks between them.
  for (const char* name : {"sr0", "loop1", "zram0", "md0", "dm-0", "mmcblk0boot0", "nvme0c0n1"}) tree.AddDevice(name, 1 << 20);
  // The backing file makes these two count as disks; loop1 above has none and must not get a
  // number.
  tree.AddDevice("loop10", 1 << 20, backed);
  tree.AddDevice("loop2", 1 << 20, backed);
  for (const char* name : {"mmcblk0", "nvme0n1", "vda", "sdaa", "sdb", "sda"}) tree.AddDevice(name, 1 << 20);

  DiskTable table;
  ASSERT_EQ(table.Load(tree.Roots()), 0);
  // The kinds of device follow a fixed sequence that is not alphabetical, with natural order
  // inside each kind. A disk's place in this list plus 128 is its number.
  const char* expected[] = {"sda", "sdb", "sdaa", "vda", "nvme0n1", "mmcblk0", "loop2", "loop10"};
  ASSERT_EQ(table.Disks().size(), std::size(expected));
  for (size_t k = 0; k < std::size(expected); ++k) {
    BlockDeviceEntry e;
    ASSERT_TRUE(table.FindDisk(128 + static_cast<int>(k), e));
    EXPECT_EQ(e.name, expected[k]);
    EXPECT_EQ(e.devicePath, tree.Roots().dev + "/" + expected[k]);
    // Sizes are given to the tree in bytes and reported in sectors of 512, so 1 << 20 becomes
    // 2048.
    EXPECT_EQ(e.sysfsSectors, 2048u);
    EXPECT_EQ(e.backingFile, e.name.rfind("loop", 0) == 0 ? "/images/disk.img" : "") << e.name;
  }
  BlockDeviceEntry e;
  // Eight disks take 128 to 135, so 136 is the first number without one.
  EXPECT_FALSE(table.FindDisk(128 + static_cast<int>(std::size(expected)), e));
  EXPECT_FALSE(table.FindDisk(2, e));
  EXPECT_FALSE(table.FindDisk(127, e));
  EXPECT_FALSE(table.FindDisk(0, e));  // no floppy node
  ASSERT_EQ(table.OpticalDrives().size(), 1u);
  EXPECT_EQ(table.OpticalDrives()[0].name, "sr0");
  ASSERT_EQ(table.VirtualDevices().size(), 2u);
  EXPECT_EQ(table.VirtualDevices()[0].name, "md0");
  EXPECT_EQ(table.VirtualDevices()[1].name, "dm-0");
}

// The number comes from the device name and not from the position: with fd1 alone, 0 stays empty
// and 1 is found.
TEST_F(DiskTableTest, FloppiesAreDisksZeroAndOne) {
  tree.AddFloppy(1, 1474560);
  DiskTable table;
  ASSERT_EQ(table.Load(tree.Roots()), 0);
  BlockDeviceEntry e;
  EXPECT_FALSE(table.FindDisk(0, e));
  ASSERT_TRUE(table.FindDisk(1, e));
  EXPECT_EQ(e.devicePath, tree.Roots().dev + "/fd1");
  EXPECT_TRUE(e.removable);
}

TEST_F(DiskTableTest, AttributesOfDisksAndPartitions) {
  FakeSystemTree::DiskOptions o;
  o.removable = true;
  o.logicalBlockSize = 4096;
  o.maxSectorsKb = 1280;
  tree.AddDevice("sdb", 64 << 20, o);
  // Added in reverse so that the sorted result cannot come from the order of creation.
  tree.AddPartition("sdb", 2, 65536, 8192);
  tree.AddPartition("sdb", 1, 2048, 4096);
  DiskTable table;
  ASSERT_EQ(table.Load(tree.Roots()), 0);
  const BlockDeviceEntry& disk = table.Disks().at(0);
  EXPECT_TRUE(disk.removable);
  EXPECT_EQ(disk.logicalBlockSize, 4096u);
  // The limit is kept in units of 1024 bytes and reported in bytes, here 1310720.
  EXPECT_EQ(disk.maxTransferBytes, 1280u * 1024);
  const auto parts = table.Partitions(disk);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].name, "sdb1");
  EXPECT_EQ(parts[0].parent, "sdb");
  EXPECT_EQ(parts[0].startSector, 2048u);
  EXPECT_EQ(parts[0].sysfsSectors, 4096u);
  EXPECT_EQ(parts[1].partitionNumber, 2u);
  // The partition has no such setting of its own here; it takes the answer from its disk.
  EXPECT_TRUE(parts[1].removable);
}

TEST_F(DiskTableTest, DriveLayoutTakesTypesFromThePartitionTable) {
  if (!testsupport::HaveProgram("sfdisk")) GTEST_SKIP() << "sfdisk is not installed";
  const std::string image = dir.File("disk.img");
  testsupport::WriteFileText(image, "");
  // Growing an empty file gives 16 MiB of zeros without writing them.
  std::filesystem::resize_file(image, 16 << 20);
  const std::string script = dir.File("layout.sfdisk");
  testsupport::WriteFileText(script, "label: dos\nstart=2048, size=8192, type=c, bootable\nstart=10240, size=4096, type=83\n");
  std::string out;
  // The paths are handed to the shell as parameters, so blanks in them do no harm. The options
  // keep sfdisk from dealing with the kernel, which knows nothing of this image.
  ASSERT_EQ(testsupport::Run({"sh", "-c", "sfdisk --no-reread --no-tell-kernel \"$0\" < \"$1\"", image, script}, &out), 0);
  tree.AddDeviceImage("sda", image);
  // Start and length must repeat those in the script, because the layout joins these entries with
  // the table in the image.
  tree.AddPartition("sda", 1, 2048, 8192);
  tree.AddPartition("sda", 2, 10240, 4096);
  DiskTable table;
  ASSERT_EQ(table.Load(tree.Roots()), 0);
  // Offsets and lengths in bytes stay the same for both sector sizes, while hidden sectors are
  // counted in the caller's unit: 2048 * 512 / 4096 = 256 and 10240 * 512 / 4096 = 1280.
  struct Case { uint32_t bps; uint32_t hidden1, hidden2; } cases[] = {{512, 2048, 10240}, {4096, 256, 1280}};
  for (const auto& c : cases) {
    const auto layout = table.DriveLayout(table.Disks().at(0), c.bps);
    ASSERT_EQ(layout.size(), 2u);
    EXPECT_EQ(layout[0].StartingOffset, 2048 * 512);
    EXPECT_EQ(layout[0].PartitionLength, 8192 * 512);
    EXPECT_EQ(layout[0].HiddenSectors, c.hidden1);
    EXPECT_EQ(layout[0].PartitionNumber, 1u);
    EXPECT_EQ(layout[0].PartitionType, 0x0C);
    EXPECT_EQ(layout[0].BootIndicator, 1);
    EXPECT_EQ(layout[0].RecognizedPartition, 1);
    EXPECT_EQ(layout[1].HiddenSectors, c.hidden2);
    EXPECT_EQ(layout[1].PartitionType, 0x83);
    EXPECT_EQ(layout[1].BootIndicator, 0);
  }
}

// A failed Load must leave a table that can still be asked and simply finds no disk.
TEST_F(DiskTableTest, MissingSysfsIsAnError) {
  SystemRoots roots = tree.Roots();
  roots.sys = dir.File("nowhere");
  DiskTable table;
  EXPECT_NE(table.Load(roots), 0);
  BlockDeviceEntry e;
  EXPECT_FALSE(table.FindDisk(128, e));
}

}  // namespace
