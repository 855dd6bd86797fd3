// rprobe drives over images made here: one line per volume with its start,
// length, file system, label and how it was found.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/detect/detectfixture.h"
#include "tests/support/testsupport.h"

namespace {

using detecttest::Content;

// Two tables of input are covered: a partitioned disk and a bare volume. The extended entry (type
// 0x0F, sectors 10240 to 18431) encloses both the FAT12 volume at 12288 and the zero-filled one at
// 16384.
TEST(RprobeDrives, PrintsOneLinePerVolume) {
  if (!detecttest::HaveDiskTools()) GTEST_SKIP() << "sfdisk, dosfstools, mtools or The Sleuth Kit is not installed";
  testsupport::TempDir dir;
  const std::string disk = dir.File("disk.img");
  ASSERT_TRUE(detecttest::MakeDisk(disk, 20480,
                                   {{2048, 8192, 0x06, Content::Fat16, "PRIMARY"},
                                    {10240, 8192, 0x0F},
                                    {12288, 2048, 0x01, Content::Fat12, "LOGICAL"},
                                    {16384, 2048, 0x83, Content::Zeros}}));
  std::string out;
  ASSERT_EQ(testsupport::Run({testsupport::RprobeTool(), "drives", disk}, &out), 0);
  // The logical volume is listed with its absolute start, 12288, not its distance from the
  // container at 10240. The container itself gets no line, and neither does the partition of
  // zeros, which holds no file system.
  EXPECT_EQ(out, "2048\t8192\tFAT16\tPRIMARY\tpartition\n12288\t2048\tFAT12\tLOGICAL\textended\n");

  const std::string volume = dir.File("volume.img");
  // 1 MiB is 2048 sectors of 512 bytes, so the volume fills the image from sector 0.
  ASSERT_EQ(testsupport::Run({"truncate", "-s", "1M", volume}), 0);
  ASSERT_TRUE(detecttest::MakeVolume(volume, {0, 2048, 0, Content::Fat12, "WHOLE"}));
  ASSERT_EQ(testsupport::Run({testsupport::RprobeTool(), "drives", volume}, &out), 0);
  EXPECT_EQ(out, "0\t2048\tFAT12\tWHOLE\tunpartitioned\n");

  // 4096-byte sectors: the same volume seen with the wrong sector size is
  // not mounted.
  ASSERT_EQ(testsupport::Run({testsupport::RprobeTool(), "drives", volume, "--sector-size", "4096"}, &out), 0);
  // Finding no volume is not an error: the exit code is still 0 and the output is empty.
  EXPECT_EQ(out, "");
}

TEST(RprobeDrives, EntryRunningPastTheEndKeepsItsIntactVolume) {
  if (!detecttest::HaveDiskTools()) GTEST_SKIP() << "sfdisk, dosfstools, mtools or The Sleuth Kit is not installed";
  testsupport::TempDir dir;
  const std::string disk = dir.File("disk.img");
  ASSERT_TRUE(detecttest::MakeDisk(disk, 2048 + 3 * 69632,
                                   {{2048, 69632, 0x0C, Content::Fat32, "ONE"},
                                    {71680, 69632, 0x0C, Content::Fat32, "TWO"},
                                    {141312, 69632, 0x0C, Content::Fat32, "THREE"}}));
  // The third entry now claims 169632 sectors from 141312 and so ends at 310944, 100000 sectors
  // beyond the image's 210944.
  detecttest::PatchEntry(disk, 0, 2, 0x0C, 141312, 69632 + 100000);
  std::string out;
  ASSERT_EQ(testsupport::Run({testsupport::RprobeTool(), "drives", disk}, &out), 0);
  // The last line still shows 69632, the length the volume was made with, not the patched entry's
  // 169632.
  EXPECT_EQ(out,
            "2048\t69632\tFAT32\tONE\tpartition\n71680\t69632\tFAT32\tTWO\tpartition\n"
            "141312\t69632\tFAT32\tTHREE\tpartition\n");
}

// Exit code 2 means a bad command line, 1 an image that cannot be used. x.img is never created,
// yet the sector size 1000 gives 2, so the bad argument takes precedence over the missing image.
TEST(RprobeDrives, BadArgumentsAndMissingImages) {
  testsupport::TempDir dir;
  EXPECT_EQ(testsupport::Run({testsupport::RprobeTool(), "drives"}), 2);
  EXPECT_EQ(testsupport::Run({testsupport::RprobeTool(), "drives", dir.File("x.img"), "--sector-size", "1000"}), 2);
  EXPECT_EQ(testsupport::Run({testsupport::RprobeTool(), "drives", dir.File("missing.img")}), 1);
}

}  // namespace
