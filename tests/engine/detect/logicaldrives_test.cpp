// Drive detection on the logical drives of a fake system tree: the system's
// name for a volume's file system (libblkid's type) decides, so a FAT
// partition is mounted and an ext4 one is left alone without a question.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/devices/devicelist.h"
#include "engine/devices/sectorio.h"
#include "engine/diskio/ldiskio.h"
#include "engine/model/drivelist.h"
#include "tests/engine/detect/detectfixture.h"
#include "tests/engine/devices/devicetestutil.h"
#include "tests/support/fakesystree.h"
#include "tests/support/logcapture.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/testsupport.h"

namespace {

using detecttest::Content;

TEST(LogicalDriveDetection, TheSystemNamesTheFileSystem) {
  if (!detecttest::HaveDiskTools() || !testsupport::HaveProgram("mkfs.ext4")) GTEST_SKIP() << "tools missing";
  testsupport::TempDir dir;
  const std::string fat = dir.File("fat.img"), ext = dir.File("ext.img");
  // 8192 sectors of 512 bytes make 4 MiB, the size each partition gets below, so image and
  // partition end together.
  ASSERT_EQ(testsupport::Run({"truncate", "-s", std::to_string(8192 * 512), fat}), 0);
  ASSERT_TRUE(detecttest::MakeVolume(fat, {0, 8192, 0, Content::Fat16, "LOGICAL"}));
  ASSERT_EQ(testsupport::Run({"truncate", "-s", std::to_string(8192 * 512), ext}), 0);
  ASSERT_TRUE(detecttest::MakeVolume(ext, {0, 8192, 0, Content::Ext4}));
  testsupport::FakeSystemTree tree(dir.File("root"));
  tree.AddDevice("sda", 32 << 20);
  // The first partition ends at 2048 + 8192 = 10240, where the second starts, so the two don't
  // overlap.
  tree.AddPartition("sda", 1, 2048, 8192, fat);
  tree.AddPartition("sda", 2, 10240, 8192, ext);
  TLDiskIO lio(tree.Roots());
  LDiskIO = &lio;
  devicetest::ScopedDeviceOptions options;
  // With physical drive access off, sda itself is not listed; the two devices counted below are
  // its partitions, C: and D:.
  options.physDriveAccess.fill(false);
  TDeviceList devices;
  devices.DetectDevices(nullptr);
  ASSERT_EQ(devices.Count(), 2);

  testsupport::ScriptedPrompts prompts;
  testsupport::LogCapture log;
  TDriveList drives;
  // Both devices feed one list, so a count of 1 also shows that the ext4 partition added nothing.
  for (int i = 0; i < devices.Count(); ++i) drives.DetectDrives(devices.Items(i));
  ASSERT_EQ(drives.Count(), 1);
  const TCustomDrive* d = drives.Items(0);
  EXPECT_EQ(d->Device, devices.Items(0));
  EXPECT_EQ(d->Name, u"LOGICAL");
  EXPECT_EQ(d->GetFileSystemName(), u"FAT16");
  // The offset counts from the start of the logical drive, not from sda, where this partition
  // starts at sector 2048.
  EXPECT_EQ(d->PartOfs, 0);
  EXPECT_EQ(devices.Items(0)->DeviceFlagB, 0) << "the volume is listed as a drive, not as a device";
  // The ext4 partition gave no drive, so its device keeps the flag that the FAT one lost.
  EXPECT_EQ(devices.Items(1)->DeviceFlagB, 1);
  EXPECT_EQ(log.Count("TDriveList.DetectDrives: =>> FAT drive detected: LOGICAL, PartOfs: 0, PartSectors: 8192, dev: "
                      "Windows drive C:"),
            1);
  EXPECT_EQ(log.Count("TDriveList.DetectDrives: no FAT or NTFS volume on device Windows drive D:"), 1);
  EXPECT_TRUE(prompts.asked().empty());
  // lio is a local of this test, so the global pointer is cleared before lio goes out of scope.
  LDiskIO = nullptr;
}

}  // namespace
