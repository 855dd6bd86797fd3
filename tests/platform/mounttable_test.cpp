#include "platform/mounttable.h"

#include <gtest/gtest.h>

#include "tests/support/testsupport.h"

namespace {

TEST(MountTable, ReadsTypeAndSourceWithEscapesAndFindsFuseMountsOfADevice) {
  testsupport::TempDir dir;
  SystemRoots roots;
  roots.mountInfo = dir.File("mountinfo");
  testsupport::WriteFileText(roots.mountInfo,
                             "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                             "broken line\n"
                             "30 21 0:41 / /media/my\\040stick rw,nosuid shared:5 - fuseblk /dev/sdb1 rw\n"
                             "31 21 0:42 / /mnt/img rw - fuse /home/u/disk\\040one.img rw\n"
                             "32 21 0:43 / /mnt/fat rw - fuse.fusefat fusefat rw\n");
  const std::vector<MountRecord> records = ReadMountTable(roots.mountInfo);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[1].number, "0:41");
  EXPECT_EQ(records[1].mountPoint, "/media/my stick");
  EXPECT_EQ(records[1].type, "fuseblk");
  EXPECT_EQ(records[2].source, "/home/u/disk one.img");
  EXPECT_TRUE(IsFuseType("fuse") && IsFuseType("fuseblk") && IsFuseType("fuse.fusefat"));
  EXPECT_FALSE(IsFuseType("ext4") || IsFuseType("fusectl"));
  EXPECT_EQ(FuseMountOfDevice("sdb1", roots), "/media/my stick");
  EXPECT_EQ(FuseMountOfDevice("sda1", roots), "");  // mounted, but not through FUSE
  EXPECT_EQ(FuseMountOfDevice("", roots), "");
  EXPECT_TRUE(ReadMountTable(dir.File("none")).empty());
}

}  // namespace
