/*
 * Checks the parsing of the mount table and the search for the FUSE mount that serves a block
 * device. The first test feeds in a written table through SystemRoots, so it needs no rights and
 * no real mounts. The second builds a real chain of image file, loop device and fusefat mount, and
 * takes it down again before it judges the result.
 */
#include "platform/mounttable.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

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
  // Of five lines the broken one is dropped without ending the read, so index 1 is the line of
  // "0:41". That line has the extra field "shared:5" before the dash and the others have none, so
  // the type cannot be taken from a fixed column.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[1].number, "0:41");
  // The table writes a blank as the octal escape \040.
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

// fusefat writes no device into the mount table ("fusefat" is its source);
// the mount is found through the process that serves it.
TEST(MountTable, FindsTheFusefatMountOfALoopDevice) {
  if (::geteuid() != 0 || !testsupport::HaveProgram("fusefat") || !testsupport::HaveProgram("mkfs.fat") ||
      ::access("/dev/fuse", R_OK | W_OK) != 0)
    GTEST_SKIP() << "needs root, FUSE, fusefat and mkfs.fat";
  testsupport::TempDir dir;
  const std::string image = dir.File("fat.img");
  testsupport::WriteFileText(image, "");
  // Stretches the empty file to 8 MiB without writing data, so that mkfs.fat finds room for a file
  // system.
  ASSERT_EQ(::truncate(image.c_str(), 8 << 20), 0);
  ASSERT_EQ(testsupport::RunQuiet({"mkfs.fat", image}), 0);
  std::string loop;
  if (testsupport::Run({"losetup", "-f", "--show", image}, &loop) != 0 || loop.rfind("/dev/", 0) != 0)
    GTEST_SKIP() << "no loop device";
  while (!loop.empty() && (loop.back() == '\n' || loop.back() == ' ')) loop.pop_back();
  const std::string point = dir.File("mnt");
  ASSERT_EQ(::mkdir(point.c_str(), 0755), 0);
  const bool mounted = testsupport::RunQuiet({"fusefat", "-o", "rw+", loop, point}) == 0;
  // FuseMountOfDevice takes the bare name, so "/dev/loop0" is cut to "loop0". The search has to
  // run while the mount exists.
  const std::string found = mounted ? FuseMountOfDevice(loop.substr(5), SystemRoots()) : std::string();
  // Cleaning up comes before any verdict, so that neither a skip nor a failure leaves a mount or
  // loop device behind. The mount goes first because it uses the loop device.
  if (mounted) testsupport::RunQuiet({"umount", point});
  testsupport::RunQuiet({"losetup", "-d", loop});
  if (!mounted) GTEST_SKIP() << "fusefat cannot mount here";
  EXPECT_EQ(found, point);
}

}  // namespace
