#include "platform/samedisk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>

#include "tests/support/fakesystree.h"
#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FakeSystemTree;
using Names = std::set<std::string>;

// sda with two partitions, sdb and sdc whole, md0 over sda2 and sdb,
// dm-0 over md0's first partition and sdc (two levels of slaves).
class SameDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.AddDevice("sda", 16 << 20);
    tree.AddPartition("sda", 1, 2048, 8192);
    tree.AddPartition("sda", 2, 10240, 8192);
    tree.AddDevice("sdb", 16 << 20);
    tree.AddDevice("sdc", 16 << 20);
    tree.AddDevice("md0", 8 << 20);
    tree.AddPartition("md0", 1, 2048, 4096);
    tree.AddDevice("dm-0", 8 << 20);
    Slave("md0", "sda2");
    Slave("md0", "sdb");
    Slave("dm-0", "md0p1");
    Slave("dm-0", "sdc");
    struct stat st {};
    ASSERT_EQ(::stat(dir.Path().c_str(), &st), 0);
    folderNumber = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  }
  void Slave(const std::string& holder, const std::string& slave) {
    fs::create_directories(sys() + "/block/" + holder + "/slaves/" + slave);
  }
  // Gives a device the temporary folder's device number.
  void HoldsTheFolder(const std::string& sysfsFolder) { testsupport::WriteFileText(sysfsFolder + "/dev", folderNumber + "\n"); }
  std::string sys() const { return tree.Roots().sys; }

  testsupport::TempDir dir;
  FakeSystemTree tree{dir.File("root")};
  std::string folderNumber;
};

TEST_F(SameDiskTest, DisksBeneathDevices) {
  const SystemRoots roots = tree.Roots();
  EXPECT_EQ(DisksBeneath("sda1", roots), (Names{"sda"}));
  EXPECT_EQ(DisksBeneath("sda", roots), (Names{"sda"}));
  EXPECT_EQ(DisksBeneath("md0", roots), (Names{"sda", "sdb"}));
  EXPECT_EQ(DisksBeneath("md0p1", roots), (Names{"sda", "sdb"}));
  EXPECT_EQ(DisksBeneath("dm-0", roots), (Names{"sda", "sdb", "sdc"}));
  EXPECT_EQ(DisksBeneath("sdz", roots), Names{});
  EXPECT_EQ(DisksBeneath("../block", roots), Names{});
  EXPECT_EQ(DisksBeneath("", roots), Names{});
}

TEST_F(SameDiskTest, SlaveLoopsEnd) {
  Slave("sdc", "dm-0");  // a cycle no real system has
  EXPECT_FALSE(DisksBeneath("dm-0", tree.Roots()).empty());
}

TEST_F(SameDiskTest, FileSystemFoundByItsDeviceNumber) {
  HoldsTheFolder(sys() + "/block/sda/sda1");
  const SystemRoots roots = tree.Roots();
  const std::string file = dir.File("new/deeper/image.img");  // not there yet
  EXPECT_EQ(BlockDeviceOfPath(file, roots), "sda1");
  EXPECT_TRUE(PathOnSameDisk(file, "sda", roots));
  EXPECT_TRUE(PathOnSameDisk(file, "sda2", roots));  // another partition of the same disk
  EXPECT_TRUE(PathOnSameDisk(file, "md0", roots));   // md0 lies partly on sda
  EXPECT_FALSE(PathOnSameDisk(file, "sdc", roots));
  EXPECT_FALSE(PathOnSameDisk(file, "", roots));
}

TEST_F(SameDiskTest, FileSystemFoundThroughTheMountTable) {
  // A file system whose device number sysfs does not list (as btrfs shows
  // it): the mount table names its source.
  fs::create_directories(tree.Roots().dev + "/mapper");
  fs::create_symlink("../dm-0", tree.Roots().dev + "/mapper/vg-root");
  testsupport::WriteFileText(tree.Root() + "/mountinfo",
                             "21 1 " + folderNumber + " / /srv\\040data rw - btrfs /dev/mapper/vg-root rw\n");
  const SystemRoots roots = tree.Roots();
  EXPECT_EQ(BlockDeviceOfPath(dir.Path(), roots), "dm-0");
  EXPECT_TRUE(PathOnSameDisk(dir.File("x.img"), "sdb", roots));
  testsupport::WriteFileText(tree.Root() + "/mountinfo",
                             "21 1 " + folderNumber + " / /data rw shared:1 - ext4 /dev/sdc rw\n");
  EXPECT_EQ(BlockDeviceOfPath(dir.Path(), roots), "sdc");
}

TEST_F(SameDiskTest, PathsAreNotComparedAsText) {
  // The mount table says the folder's path is a mount of sda1, but the
  // folder's own device number belongs to sdb: sdb decides.
  HoldsTheFolder(sys() + "/block/sdb");
  testsupport::WriteFileText(tree.Root() + "/mountinfo", "21 1 250:999 / " + dir.Path() + " rw - ext4 /dev/sda1 rw\n");
  EXPECT_TRUE(PathOnSameDisk(dir.File("a.img"), "sdb", tree.Roots()));
  EXPECT_FALSE(PathOnSameDisk(dir.File("a.img"), "sda", tree.Roots()));
}

TEST_F(SameDiskTest, UnknownFileSystemsAreNoDisk) {
  // tmpfs, network and overlay file systems have no source device.
  testsupport::WriteFileText(tree.Root() + "/mountinfo", "21 1 " + folderNumber + " / / rw - overlay overlay rw\n");
  EXPECT_EQ(BlockDeviceOfPath(dir.Path(), tree.Roots()), "");
  EXPECT_FALSE(PathOnSameDisk(dir.Path(), "sda", tree.Roots()));
}

}  // namespace
