// The destination guard of saving on fake sysfs and mount tables: the
// temporary folder's file system is given to one fake device after another,
// and saving from a disk, one of its partitions or an image file must
// refuse every destination on the same disk.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "engine/devices/imagefiledevice.h"
#include "engine/devices/localdevice.h"
#include "engine/devices/sectorio.h"
#include "engine/diskio/pdiskio.h"
#include "engine/model/saveenvironment.h"
#include "tests/support/fakefs.h"
#include "tests/support/fakesystree.h"
#include "tests/support/testsupport.h"

namespace {

struct GuardCase {
  const char* label;
  const char* holder;       // the sysfs folder (below block/) that gets the destination's device number
  const char* source;       // "disk" (physical disk sda), "image" (an image file in the destination's file system)
  const char* destination;  // "folder", "link" (a link to the folder), "bindmount" (the folder with a mount
                            // table line naming another disk)
  bool refused;
};

void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.label; }

class SaveGuard : public ::testing::TestWithParam<GuardCase> {
 protected:
  void SetUp() override {
    tree.AddDevice("sda", 16 << 20);
    tree.AddPartition("sda", 1, 2048, 8192);
    tree.AddPartition("sda", 2, 10240, 8192);
    tree.AddDevice("sdb", 16 << 20);
    ::mkdir(dir.File("out").c_str(), 0755);
    struct stat st {};
    ASSERT_EQ(::stat(dir.Path().c_str(), &st), 0);
    number = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  }
  void TearDown() override { PDiskIO = nullptr; }

  testsupport::TempDir dir;
  testsupport::FakeSystemTree tree{dir.File("root")};
  std::string number;
};

TEST_P(SaveGuard, RefusesDestinationsOnTheSourceDisk) {
  const GuardCase& c = GetParam();
  testsupport::WriteFileText(tree.Roots().sys + "/block/" + c.holder + "/dev", number + "\n");
  TPDiskIO io(tree.Roots());
  PDiskIO = &io;

  testsupport::FakeDrive drive;
  std::unique_ptr<TDevice> device;
  if (std::string(c.source) == "disk") {
    auto local = std::make_unique<TLocalDevice>();
    local->Kind = ldPhysicalDisk;
    local->DriveNumber = 128;  // the first whole disk: sda
    device = std::move(local);
  } else {
    auto image = std::make_unique<TImageFileDevice>();
    image->ImagePath = dir.File("disk.img");
    testsupport::WriteFileText(image->ImagePath, std::string(4096, '\0'));
    device = std::move(image);
  }
  drive.Device = device.get();

  std::string destination = dir.File("out");
  if (std::string(c.destination) == "link") {
    ASSERT_EQ(::symlink("/", dir.File("link").c_str()), 0);
    destination = dir.File("link") + dir.File("out");
  } else if (std::string(c.destination) == "bindmount") {
    std::ofstream(tree.Roots().mountInfo, std::ios::app)
        << "300 1 " << number << " /data " << destination << " rw - ext4 /dev/sdb rw\n";
  }
  EXPECT_EQ(DriveOnDiskOf(drive, destination, tree.Roots()), c.refused);
}

INSTANTIATE_TEST_SUITE_P(
    Saving, SaveGuard,
    ::testing::Values(GuardCase{"SameDisk", "sda", "disk", "folder", true},
                      GuardCase{"PartitionOfTheDisk", "sda/sda1", "disk", "folder", true},
                      GuardCase{"OtherDisk", "sdb", "disk", "folder", false},
                      GuardCase{"LinkedFolderOnTheDisk", "sda/sda2", "disk", "link", true},
                      GuardCase{"BindMountDecidedByDeviceNumber", "sda/sda2", "disk", "bindmount", true},
                      GuardCase{"ImageFileOnTheDisk", "sda/sda1", "image", "folder", true},
                      GuardCase{"LinkedFolderBesideAnImage", "sdb", "image", "link", true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SaveGuardImage, AnImageOnAnotherDiskAllowsTheFolder) {
  testsupport::TempDir dir;
  testsupport::FakeSystemTree tree{dir.File("root")};
  tree.AddDevice("sdb", 16 << 20);
  testsupport::FakeDrive drive;
  TImageFileDevice image;
  image.ImagePath = dir.File("disk.img");
  testsupport::WriteFileText(image.ImagePath, "x");
  drive.Device = &image;
  // Nothing in the fake sysfs holds the folder's file system: the disks
  // cannot be told, and only the image file itself is refused.
  EXPECT_FALSE(DriveOnDiskOf(drive, dir.Path(), tree.Roots()));
  EXPECT_TRUE(DriveOnDiskOf(drive, image.ImagePath, tree.Roots()));
}

}  // namespace
