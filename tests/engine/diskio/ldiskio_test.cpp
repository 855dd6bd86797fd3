/*
 * Exercises TLDiskIO on a fake system tree whose volumes are mostly image files: reported
 * geometry, sector reads, and the answers for absent or vanished drives. The images hold a pattern
 * that depends on the byte offset, so a read from the wrong place shows in the data. One suite
 * runs under the default system family; a parameterized one repeats the work under two Win9x
 * families, where an added optical drive shifts the letters. The last test has no tree and checks
 * the messages shown at creation.
 */
#include "engine/diskio/ldiskio.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/engine/diskio/diskiotestutil.h"

namespace {

using diskiotest::LogCapture;
using testsupport::FakeSystemTree;
using Bytes = std::vector<uint8_t>;

// A: a floppy, C: the first partition of a 32 MiB disk, D: a 3 TiB RAID
// device. AddCdDrive adds an optical drive, which takes C: and moves the
// volumes one letter on.
class LDiskIOTest : public ::testing::Test {
 protected:
  // Drives are numbered by letter, with A: as 1, so C: is 3 even though there is no B: in the
  // tree.
  static constexpr int kA = 1, kC = 3, kD = 4;
  void SetUp() override {
    const std::string floppy = dir.File("floppy.img"), part = dir.File("part.img"), cd = dir.File("cd.img");
    // 1474560 bytes are 80 cylinders * 2 heads * 18 sectors * 512 bytes, the 2880 sectors expected
    // below.
    diskiotest::WritePatternFile(floppy, 1474560);
    diskiotest::WritePatternFile(part, 20480 * 512);
    diskiotest::WritePatternFile(cd, 100 * 2048);
    tree.AddFloppy(0, 0, floppy);
    tree.AddDevice("sda", 32 << 20);
    // The partition starts at sector 2048 of the disk, but its image holds only its own 20480
    // sectors, so sector 0 of the volume is the start of the pattern.
    tree.AddPartition("sda", 1, 2048, 20480, part);
    tree.AddDevice("md0", 3ull << 40);
  }
  void AddCdDrive() {
    FakeSystemTree::DiskOptions o;
    o.removable = true;
    o.logicalBlockSize = 2048;
    tree.AddDeviceImage("sr0", dir.File("cd.img"), o);
  }
  testsupport::TempDir dir;
  FakeSystemTree tree{dir.File("root")};
  LogCapture log;
};

TEST_F(LDiskIOTest, GeometryOfVolumes) {
  TLDiskIO io(tree.Roots());
  // Cylinders are rounded down from the sectors of the whole device: 32 MiB are 65536 sectors, and
  // 65536 / (255 * 63) gives 4. The 3 TiB device has 6442450944 sectors, which gives 401024
  // cylinders even though its total is clamped.
  struct Case {
    int drive;
    uint16_t mediaClass;
    uint8_t removable;
    uint32_t heads, cylinders, sectors, total;
    int64_t partitionStart;
  } cases[] = {
      {kA, mcFloppy, 1, 2, 80, 18, 2880, 0},
      // The disk's geometry (4 cylinders of 32 MiB), the partition's length.
      {kC, mcFixed, 0, 255, 4, 63, 20480, 2048 * 512},
      // 3 TiB of 512-byte sectors do not fit the 32-bit count.
      {kD, mcFixed, 0, 255, 401024, 63, 0xFFFFFFFFu, 0},
  };
  for (const auto& c : cases) {
    TLDriveGeometry g;
    ASSERT_TRUE(io.GetGeometry(c.drive, g)) << c.drive << log.All();
    EXPECT_EQ(g.MediaClass, c.mediaClass) << c.drive;
    EXPECT_EQ(g.Removable, c.removable) << c.drive;
    EXPECT_EQ(g.Heads, c.heads) << c.drive;
    EXPECT_EQ(g.Cylinders, c.cylinders) << c.drive;
    EXPECT_EQ(g.SectorsPerTrack, c.sectors) << c.drive;
    EXPECT_EQ(g.BytesPerSector, 512u) << c.drive;
    EXPECT_EQ(g.TotalSectors, c.total) << c.drive;
    EXPECT_EQ(g.PartitionInfo.StartingOffset, c.partitionStart) << c.drive;
  }
  EXPECT_TRUE(log.Has("TLDiskIO.GetGeometry: warning: sector count 6442450944 does not fit 32 bits, clamped to 4294967295"));
  TLDriveGeometry g;
  // 2 and 6 are letters without a volume here, 27 lies past Z:, and 0 and -3 lie below A:.
  for (int absent : {2, 6, 27, 0, -3}) EXPECT_FALSE(io.GetGeometry(absent, g)) << absent;
}

TEST_F(LDiskIOTest, ReadsVolumesAndSwitchesBetweenThem) {
  TLDiskIO io(tree.Roots());
  Bytes out(300 * 512);
  ASSERT_TRUE(io.ReadSectors(kC, 300, out.data(), 1000));
  EXPECT_EQ(out, diskiotest::Pattern(1000 * 512, out.size()));
  EXPECT_EQ(io.OpenDrive(), kC);
  ASSERT_TRUE(io.ReadSectors(kA, 18, out.data(), 36));
  // Only the first 18 sectors are compared, because the rest of the buffer still holds data from
  // the read of C:.
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 18 * 512, diskiotest::Pattern(36 * 512, 18 * 512).begin()));
  EXPECT_EQ(io.OpenDrive(), kA);
  // Past the end of the volume, a sector beyond 64 bits, an absent drive.
  EXPECT_FALSE(io.ReadSectors(kC, 2, out.data(), 20479));
  // This sector number times 512 no longer fits 64 bits; the request has to fail and must not wrap
  // round to an offset that exists.
  EXPECT_FALSE(io.ReadSectors(kC, 1, out.data(), INT64_MAX));
  EXPECT_FALSE(io.ReadSectors(7, 1, out.data(), 0));
  EXPECT_TRUE(log.Has("TLDiskIO.ReadSectors: drive 7 cannot be read"));
  // Audio and TOC requests on a drive that is no CD drive.
  Bytes toc(804, 0x55), full(1104, 0x55);
  EXPECT_FALSE(io.ReadTOC(kC, toc.data(), full.data()));
  // The fill has to survive, unlike with TIoctlScsi::readTOC, which leaves a zeroed buffer when
  // its command fails.
  EXPECT_EQ(toc, Bytes(804, 0x55));
  EXPECT_FALSE(io.ReadAudioSectors(kC, 0, out.data(), 1));
}

TEST_F(LDiskIOTest, VanishedVolume) {
  TLDiskIO io(tree.Roots());
  Bytes out(512);
  ASSERT_TRUE(io.ReadSectors(kC, 1, out.data(), 0));
  std::filesystem::remove(tree.Roots().dev + "/sda1");
  // Without this the volume might still be read, since on Linux an open descriptor outlives the
  // removal of its name.
  io.CloseHandles();
  EXPECT_FALSE(io.ReadSectors(kC, 1, out.data(), 0));
  TLDriveGeometry g;
  EXPECT_FALSE(io.GetGeometry(kC, g));
  EXPECT_TRUE(log.Has("TLDiskIO.GetGeometry: cannot open drive 3"));
  EXPECT_TRUE(log.Has("TLDiskIO.ReadSectors: drive 3 cannot be read"));
}

struct Win9xCase {
  OsFamily family;
  // The service name expected in the read error message, which tells the two read paths apart.
  const char* reader;
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay beside
// Win9xCase. It makes a failed case print as words and not as raw bytes.
void PrintTo(const Win9xCase& c, std::ostream* os) {
  *os << (c.family == OsFamily::Win9x ? "Win9x" : "OSR2") << " through " << c.reader;
}

class LDiskIOWin9xTest : public LDiskIOTest, public ::testing::WithParamInterface<Win9xCase> {};

TEST_P(LDiskIOWin9xTest, GeometryAndReadsThroughTheServices) {
  // Declared before the TLDiskIO, so the family is set when that is created and is still in force
  // when it is destroyed.
  diskiotest::OsFamilyScope family(GetParam().family);
  AddCdDrive();
  TLDiskIO io(tree.Roots());
  EXPECT_EQ(io.IsNT, 0);
  EXPECT_EQ(io.IsOSR2, GetParam().family == OsFamily::Win95OSR2 ? 1 : 0);
  // Here the cylinders of the partition follow from its own length, 20480 / (255 * 63) = 1, where
  // GeometryOfVolumes gets 4 from the whole disk. The saturated count of drive 5 gives 267349
  // cylinders.
  struct Case {
    int drive;
    uint16_t mediaClass;
    uint8_t removable;
    uint32_t heads, cylinders, sectors, bps, total;
  } cases[] = {
      {kA, mcFloppy, 1, 2, 80, 18, 512, 2880},
      {kD, mcFixed, 0, 255, 1, 63, 512, 20480},                // D: is sda1 here (sr0 took C:)
      {kC, mcCdDvd, 1, 0, 0, 0, 2048, 100},                    // the MSCDEX size less its 150
      {5, mcFixed, 0, 255, 0xFFFFFFFFu / (255 * 63), 63, 512, 0xFFFFFFFFu},  // the RAID device's count saturates
  };
  for (const auto& c : cases) {
    TLDriveGeometry g;
    ASSERT_TRUE(io.GetGeometry(c.drive, g)) << c.drive;
    EXPECT_EQ(g.MediaClass, c.mediaClass) << c.drive;
    EXPECT_EQ(g.Removable, c.removable) << c.drive;
    EXPECT_EQ(g.Heads, c.heads) << c.drive;
    EXPECT_EQ(g.Cylinders, c.cylinders) << c.drive;
    EXPECT_EQ(g.SectorsPerTrack, c.sectors) << c.drive;
    EXPECT_EQ(g.BytesPerSector, c.bps) << c.drive;
    EXPECT_EQ(g.TotalSectors, c.total) << c.drive;
  }
  EXPECT_TRUE(log.Has("TLDiskIO.GetGeometry: warning: drive 5 reports the largest 32-bit sector count"));
  Bytes out(40 * 512);
  ASSERT_TRUE(io.ReadSectors(kD, 40, out.data(), 500)) << log.All();
  EXPECT_EQ(out, diskiotest::Pattern(500 * 512, out.size()));
  // Sector 20480 is the first one past the end of the volume, whose last sector is 20479.
  EXPECT_FALSE(io.ReadSectors(kD, 1, out.data(), 20480));
  EXPECT_TRUE(log.Has(std::string("TLDiskIO.ReadSectors: ") + GetParam().reader + " read error on drive 4 at sector 20480"));
  Bytes cd(5 * 2048);
  ASSERT_TRUE(io.ReadSectors(kC, 5, cd.data(), 3));
  EXPECT_EQ(cd, diskiotest::Pattern(3 * 2048, cd.size()));
  EXPECT_FALSE(io.ReadSectors(kC, 1, cd.data(), 100));

  // Audio and TOC are not available: false, buffers untouched.
  Bytes toc(804, 0x55), full(1104, 0x55), audio(2352, 0x55);
  EXPECT_FALSE(io.ReadTOC(kC, toc.data(), full.data()));
  EXPECT_FALSE(io.ReadAudioSectors(kC, 0, audio.data(), 1));
  EXPECT_EQ(toc, Bytes(804, 0x55));
  EXPECT_EQ(full, Bytes(1104, 0x55));
  EXPECT_EQ(audio, Bytes(2352, 0x55));

  // One option covers both families: with it off, fixed drives must fail even where the log names
  // INT21/7305 as the reader.
  io.UseINT25 = 0;
  io.CloseHandles();
  TLDriveGeometry g;
  EXPECT_FALSE(io.GetGeometry(kD, g));
  EXPECT_FALSE(io.ReadSectors(kD, 1, out.data(), 0));
  EXPECT_TRUE(io.GetGeometry(kC, g));  // CD drives do not need the option
}

// The last argument names the test instances. GoogleTest accepts only letters, digits and
// underscores there, so a reader such as INT21/7305 could not serve as a name.
INSTANTIATE_TEST_SUITE_P(Families, LDiskIOWin9xTest,
                         ::testing::Values(Win9xCase{OsFamily::Win9x, "INT25"}, Win9xCase{OsFamily::Win95OSR2, "INT21/7305"}),
                         [](const auto& info) { return info.param.family == OsFamily::Win9x ? "Win9x" : "OSR2"; });

TEST(LDiskIOCreate, MissingServicesShowTheirMessages) {
  diskiotest::OsFamilyScope family(OsFamily::Win9x);
  // Has to exist before the TLDiskIO, because the messages appear while that object is being
  // created.
  diskiotest::BoxCapture boxes;
  testsupport::TempDir dir;
  SystemRoots roots;
  roots.sys = dir.File("nosys");
  TLDiskIO io(roots);
  const std::vector<std::string> want = {"TLDiskIo.Create: Error loading \"VWIN32.VXD (INT25/26)\"",
                                         "TLDiskIo.Create: Error loading \"INT2F.VXD\" (MSCDEX/CDFS)"};
  EXPECT_EQ(boxes.texts, want);
  EXPECT_EQ(boxes.captions, (std::vector<std::string>{"Error", "Error"}));
  TLDriveGeometry g;
  // The object stays usable after the failed loads: requests return false instead of ending the
  // program.
  EXPECT_FALSE(io.GetGeometry(3, g));
  Bytes out(512);
  EXPECT_FALSE(io.ReadSectors(3, 1, out.data(), 0));
}

}  // namespace
