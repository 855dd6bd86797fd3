/*
 * Exercises TPDiskIO on a fake system tree with two image-backed disks and a floppy: geometry,
 * reads through a single open handle, and the failures that must come back as false. Hard disks
 * are numbered from 128 and floppies from 0. The image data follows a pattern by byte offset, so
 * each read can be compared without opening the image. A derived fixture repeats the basic checks
 * under the Win9x family, and two tests without a fixture cover the length taken from a partition
 * layout and the message for a missing driver.
 */
#include "engine/diskio/pdiskio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/engine/diskio/diskiotestutil.h"

namespace {

using diskiotest::LogCapture;
using testsupport::FakeSystemTree;
using Bytes = std::vector<uint8_t>;

class PDiskIOTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disk0 = dir.File("disk0.img");
    disk1 = dir.File("disk1.img");
    diskiotest::WritePatternFile(disk0, 40 << 20);
    diskiotest::WritePatternFile(disk1, 8 << 20);
    tree.AddDeviceImage("sda", disk0);
    FakeSystemTree::DiskOptions removable;
    removable.removable = true;
    // The second disk differs from the first in sector size as well, so a size kept over from the
    // other disk would give wrong offsets.
    removable.logicalBlockSize = 4096;
    tree.AddDeviceImage("sdb", disk1, removable);
    tree.AddFloppy(0, 1474560);
  }
  testsupport::TempDir dir;
  FakeSystemTree tree{dir.File("root")};
  std::string disk0, disk1;
  LogCapture log;
};

TEST_F(PDiskIOTest, GeometryOfDisksAndFloppies) {
  TPDiskIO io(tree.Roots());
  // Cylinders are rounded down, but the total is not built from them: 81920 / (255 * 63) gives 5,
  // or 80325 sectors, while the expected total stays 81920. The second disk has 2048 sectors,
  // fewer than one cylinder of 16065.
  struct Case {
    int disk;
    uint16_t mediaClass;
    uint8_t removable;
    uint32_t heads, cylinders, sectors, bps, mediaType;
    int64_t total;
  } cases[] = {
      // 40 MiB: 5 whole cylinders of 255 x 63, the total from the length.
      {128, mcFixed, 0, 255, 5, 63, 512, mtFixedMedia, 81920},
      // 8 MiB of 4096-byte sectors: no whole cylinder.
      {129, mcRemovable, 1, 255, 0, 63, 4096, mtRemovableMedia, 2048},
      {0, mcFloppy, 1, 2, 80, 18, 512, mtF3_1Pt44_512, 2880},
  };
  for (const auto& c : cases) {
    TDriveGeometry g;
    ASSERT_TRUE(io.GetGeometry(c.disk, g)) << c.disk << log.All();
    EXPECT_EQ(g.MediaClass, c.mediaClass) << c.disk;
    EXPECT_EQ(g.Removable, c.removable) << c.disk;
    EXPECT_EQ(g.Heads, c.heads) << c.disk;
    EXPECT_EQ(g.Cylinders, c.cylinders) << c.disk;
    EXPECT_EQ(g.SectorsPerTrack, c.sectors) << c.disk;
    EXPECT_EQ(g.BytesPerSector, c.bps) << c.disk;
    EXPECT_EQ(g.TotalSectors, c.total) << c.disk;
    EXPECT_EQ(g.DiskGeometry.MediaType, c.mediaType) << c.disk;
    EXPECT_EQ(g.DiskGeometry.Cylinders, c.cylinders) << c.disk;
  }
  TDriveGeometry g;
  for (int absent : {1, 2, 127, 130, 300, -1}) EXPECT_FALSE(io.GetGeometry(absent, g)) << absent;
}

TEST(PDiskIOLayout, LengthFromLayoutIsTheEndOfTheLastPartition) {
  // The length is given in bytes but the hidden sectors in sectors, so the two cannot be added
  // before the length is divided by the sector size.
  auto part = [](uint32_t number, int64_t lengthBytes, uint32_t hidden) {
    PartitionInfoRecord p;
    p.PartitionNumber = number;
    p.PartitionLength = lengthBytes;
    p.HiddenSectors = hidden;
    return p;
  };
  // The end of an entry is its hidden sectors plus its length in sectors, and the largest end
  // counts: 63 + 1000 = 1063, 4096 + 500 = 4596, and 16 + 8 = 24 with 4096-byte sectors. The third
  // case swaps the entries of the second, as the result must not depend on their order.
  struct Case { std::vector<PartitionInfoRecord> layout; uint32_t bps; int64_t want; } cases[] = {
      {{part(1, 1000 * 512, 63)}, 512, 1063},
      {{part(1, 1000 * 512, 2048), part(2, 500 * 512, 4096)}, 512, 4596},
      {{part(2, 500 * 512, 4096), part(1, 1000 * 512, 2048)}, 512, 4596},
      {{part(0, 1 << 30, 0), part(1, 4096 * 8, 16)}, 4096, 24},  // unused entries count not
      {{}, 512, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(DiskLengthFromLayout(c.layout, c.bps), c.want);
}

TEST_F(PDiskIOTest, ReadsAndKeepsOneDiskOpen) {
  TPDiskIO io(tree.Roots());
  Bytes out(1000 * 512);
  ASSERT_TRUE(io.ReadSectors(128, 1000, out.data(), 12345));
  EXPECT_EQ(out, diskiotest::Pattern(12345ull * 512, out.size()));
  EXPECT_EQ(io.OpenDisk(), 128);
  // The shift is the power of two of the sector size: 1 << 9 is 512, and 1 << 12 is the 4096 of
  // the other disk.
  EXPECT_EQ(io.SectorShift(), 9);

  // Disk 129 replaces the handle; with its node gone it is still read
  // through the open handle.
  Bytes four(2 * 4096);
  ASSERT_TRUE(io.ReadSectors(129, 2, four.data(), 3));
  EXPECT_EQ(four, diskiotest::Pattern(3ull * 4096, four.size()));
  EXPECT_EQ(io.OpenDisk(), 129);
  EXPECT_EQ(io.SectorShift(), 12);
  tree.RemoveDevice("sdb");
  ASSERT_TRUE(io.ReadSectors(129, 2, four.data(), 5));
  EXPECT_EQ(four, diskiotest::Pattern(5ull * 4096, four.size()));

  // Going back to disk 128 closes 129; reopening the vanished disk fails.
  ASSERT_TRUE(io.ReadSectors(128, 1, out.data(), 0));
  io.CloseHandles();
  EXPECT_FALSE(io.ReadSectors(129, 1, four.data(), 0));
  EXPECT_TRUE(log.Has("TPDiskIO.ReadSectors: disk 129 cannot be read"));
}

TEST_F(PDiskIOTest, EveryFailureIsFalseWithALogLine) {
  TPDiskIO io(tree.Roots());
  Bytes out(4096 * 4);
  // A request past the end: the part that exists is read, the rest is missing.
  EXPECT_FALSE(io.ReadSectors(128, 4, out.data(), (40 << 20) / 512 - 2));
  // The request starts at sector 81918 of 81920, so two of its four sectors exist, 1024 bytes of
  // 2048.
  EXPECT_TRUE(log.Has("the device ended early (short read) (1024 of 2048 bytes read)")) << log.All();
  // The disk shrinks under the open handle (a changed medium): the short
  // read closes the handle, and the next read sees the new size.
  ASSERT_EQ(::truncate(disk0.c_str(), 1 << 20), 0);
  // Cleared because the short read above has already logged the text looked for next.
  log.lines.clear();
  // Sector 4000 begins at byte 2048000, past the new end at 1048576.
  EXPECT_FALSE(io.ReadSectors(128, 4, out.data(), 4000));
  EXPECT_TRUE(log.Has("short read"));
  ASSERT_TRUE(io.ReadSectors(128, 4, out.data(), 100));
  TDriveGeometry g;
  ASSERT_TRUE(io.GetGeometry(128, g));
  // 1 MiB of 512-byte sectors, so the geometry follows the shrunken file and not the 81920 sectors
  // seen at first.
  EXPECT_EQ(g.TotalSectors, 2048);
  // A disk whose node is missing, one with no medium, a negative sector.
  tree.AddDevice("sdc", 1 << 20);
  std::filesystem::remove(tree.Roots().dev + "/sdc");
  io.CloseHandles();
  log.lines.clear();
  EXPECT_FALSE(io.GetGeometry(130, g));
  EXPECT_FALSE(io.ReadSectors(130, 1, out.data(), 0));
  EXPECT_TRUE(log.Has("TPDiskIO.GetGeometry: cannot open"));
  EXPECT_TRUE(log.Has("TPDiskIO.ReadSectors: disk 130 cannot be read"));
  tree.AddDevice("sdd", 0);
  io.CloseHandles();
  EXPECT_FALSE(io.GetGeometry(131, g));
  EXPECT_TRUE(log.Has("no medium"));
  EXPECT_FALSE(io.ReadSectors(128, 1, out.data(), -1));
  // A request for no sectors counts as a success.
  EXPECT_TRUE(io.ReadSectors(128, 0, out.data(), 0));
}

TEST_F(PDiskIOTest, DiskLargerThanTwoTebibytes) {
  tree.AddDevice("sdc", 3ull << 40);  // sparse
  TPDiskIO io(tree.Roots());
  TDriveGeometry g;
  ASSERT_TRUE(io.GetGeometry(130, g));
  // 6442450944 sectors need more than 32 bits. The total is kept whole here, where TLDiskIO clamps
  // it.
  EXPECT_EQ(g.TotalSectors, static_cast<int64_t>((3ull << 40) / 512));
  Bytes out(512, 0xAA);
  // The last sector lies beyond what a 32-bit sector number can address. A sparse file reads as
  // zeros, so the 0xAA fill has to be gone afterwards.
  ASSERT_TRUE(io.ReadSectors(130, 1, out.data(), g.TotalSectors - 1));
  EXPECT_EQ(out, Bytes(512, 0));
}

class PDiskIOWin9xTest : public PDiskIOTest {
 protected:
  // As a member of the fixture it is set up before the test body runs, so the TPDiskIO created
  // there already finds the Win9x family.
  diskiotest::OsFamilyScope family{OsFamily::Win9x};
};

TEST_F(PDiskIOWin9xTest, GeometryAndReadsThroughTheDriverAndBios) {
  TPDiskIO io(tree.Roots());
  EXPECT_EQ(io.IsNT, 0);
  EXPECT_TRUE(io.DriverLoaded());
  TDriveGeometry g;
  ASSERT_TRUE(io.GetGeometry(128, g));
  EXPECT_EQ(g.MediaClass, mcFixed);
  EXPECT_EQ(g.TotalSectors, 81920);
  EXPECT_EQ(g.BytesPerSector, 512u);
  ASSERT_TRUE(io.GetGeometry(129, g));
  EXPECT_EQ(g.MediaClass, mcRemovable);
  EXPECT_EQ(g.Removable, 1);
  ASSERT_TRUE(io.GetGeometry(0, g));
  EXPECT_EQ(g.MediaClass, mcFloppy);
  EXPECT_EQ(g.Cylinders, 80u);
  EXPECT_EQ(g.Heads, 2u);
  EXPECT_EQ(g.SectorsPerTrack, 18u);
  EXPECT_EQ(g.TotalSectors, 2880);

  Bytes out(5 * 512);
  ASSERT_TRUE(io.ReadSectors(128, 5, out.data(), 777));
  EXPECT_EQ(out, diskiotest::Pattern(777ull * 512, out.size()));
  EXPECT_FALSE(io.ReadSectors(128, 1, out.data(), 81920));  // beyond the disk
  EXPECT_TRUE(log.Has("TPDiskIO.ReadSectors: INT13EXT read error on disk 128 at sector 81920"));
  // Cut to 32 bits this number would be sector 0, which can be read, so a false result shows that
  // it is not cut.
  EXPECT_FALSE(io.ReadSectors(128, 1, out.data(), 0x100000000ll));  // beyond 32 bits

  // The two options guard different devices: this one stops the hard disks, and UseINT13, cleared
  // further down, stops the floppy.
  io.UseINT13EXT = 0;
  EXPECT_FALSE(io.GetGeometry(128, g));
  EXPECT_FALSE(io.ReadSectors(128, 1, out.data(), 0));
  io.UseINT13 = 0;
  EXPECT_FALSE(io.GetGeometry(0, g));
}

TEST(PDiskIOCreate, MissingDriverShowsTheMessage) {
  diskiotest::OsFamilyScope family(OsFamily::Win9x);
  // Captures the message box that is raised while the TPDiskIO is being created, so it has to come
  // first.
  diskiotest::BoxCapture boxes;
  testsupport::TempDir dir;
  SystemRoots roots;
  roots.sys = dir.File("nosys");
  TPDiskIO io(roots);
  // An assertion that ends the test, since the lines after it index the first entry.
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "PDiskIO.Create: Error loading \"INT13EXT.VXD\"");
  EXPECT_EQ(boxes.captions[0], "Error");
  EXPECT_EQ(boxes.kinds[0], MsgKind::Warning);
  TDriveGeometry g;
  EXPECT_FALSE(io.GetGeometry(128, g));
}

}  // namespace
