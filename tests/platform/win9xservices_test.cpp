/*
 * Runs three drive services, Int13ExtDriver, Vwin32Service and Int2fDriver, against a fake tree of
 * device files in a temporary folder. The fixture adds a floppy, a hard disk with one partition,
 * an md device and a CD drive, then writes a marker text into one sector of the disk, the
 * partition and the CD. Tests load a service from the tree's roots, read a sector back and compare
 * the marker, so a wrong drive number or sector size shows as wrong bytes. Drive numbering differs
 * between the calls: 128 for the hard disk, 0-based or 1-based drive letters elsewhere. The last
 * test loads the services from roots that do not exist.
 */
#include "platform/win9xservices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/support/fakesystree.h"
#include "tests/support/testsupport.h"

namespace {

using testsupport::FakeSystemTree;

// Writes bytes at an offset of an existing file.
void Poke(const std::string& path, uint64_t offset, const std::string& bytes) {
  // Opening for both reading and writing keeps the file's length and its other bytes; out alone
  // would truncate it. It does not create a file, so the device must be added first.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class Win9xServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    floppy = tree.AddFloppy(0, 1474560);
    // The ull suffix matters: 3 << 30 does not fit a 32-bit int.
    disk = tree.AddDevice("sda", 3ull << 30);  // sparse, 3 GiB
    part = tree.AddPartition("sda", 1, 2048, 40960);
    big = tree.AddDevice("md0", 40ull << 20);
    cd = tree.AddDevice("sr0", 100 * 2048);
    // Offsets are sector times sector size within each device's own file: byte 2560 on the disk,
    // 1536 from the partition's start, 14336 on the CD with its 2048-byte blocks.
    Poke(disk, 5 * 512, "DISK-SECTOR-5");
    Poke(part, 3 * 512, "PART-SECTOR-3");
    Poke(cd, 7 * 2048, "CD-SECTOR-7");
  }
  testsupport::TempDir dir;
  // Built from dir, so dir must stay declared above it; members are initialized in order of
  // declaration.
  FakeSystemTree tree{dir.Path()};
  std::string floppy, disk, part, big, cd;
};

TEST_F(Win9xServicesTest, Int13ExtReadsSectorsAndReportsParameters) {
  std::unique_ptr<Int13ExtDriver> driver;
  ASSERT_EQ(Int13ExtDriver::Load(tree.Roots(), driver), 0);
  Int13ExtDriveParameters p;
  ASSERT_TRUE(driver->GetDriveParameters(128, p));
  EXPECT_EQ(p.totalSectors, (3ull << 30) / 512);
  EXPECT_EQ(p.bytesPerSector, 512);
  EXPECT_EQ(p.heads, 255u);
  EXPECT_EQ(p.sectorsPerTrack, 63u);
  // Whole cylinders only: 3221225472 / 8225280 is 391.6, so 391 is expected.
  EXPECT_EQ(p.cylinders, (3ull << 30) / (255 * 63 * 512));
  EXPECT_EQ(p.infoFlags & 0x04, 0);
  EXPECT_FALSE(driver->GetDriveParameters(129, p));

  std::vector<uint8_t> buf(512);
  Int13ExtReadRequest r;
  r.disk = 128;
  r.sector = 5;
  r.buffer = buf.data();
  r.bufferSize = buf.size();
  ASSERT_TRUE(driver->ReadSector(r));
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + 13), "DISK-SECTOR-5");
  r.bufferSize = 100;  // too small for a sector
  EXPECT_FALSE(driver->ReadSector(r));
  // Restores a valid size, so that the next failure can come only from the sector number.
  r.bufferSize = 512;
  r.sector = 0xFFFFFFF0u;  // beyond the disk
  EXPECT_FALSE(driver->ReadSector(r));
}

TEST_F(Win9xServicesTest, BiosDriveParametersOfAFloppy) {
  std::unique_ptr<Vwin32Service> vwin32;
  ASSERT_EQ(Vwin32Service::Open(tree.Roots(), vwin32), 0);
  BiosDriveParameters p;
  ASSERT_TRUE(vwin32->BiosGetDriveParameters(0, p));
  // The high byte is the last cylinder, counted from 0. With dh as the last head, 80 * 2 * 18 *
  // 512 gives the 1474560 bytes of the floppy.
  EXPECT_EQ(p.cx, (79 << 8) | 18);  // last cylinder 79, 18 sectors per track
  EXPECT_EQ(p.dh, 1);
  EXPECT_EQ(p.dl, 1);
  EXPECT_EQ(p.bl, 4);  // 1.44 MB drive
  EXPECT_TRUE(vwin32->BiosReset(0));
  EXPECT_FALSE(vwin32->BiosReset(1));
  EXPECT_FALSE(vwin32->BiosGetDriveParameters(1, p));
}

TEST_F(Win9xServicesTest, AbsoluteReadsOfVolumes) {
  std::unique_ptr<Vwin32Service> vwin32;
  ASSERT_EQ(Vwin32Service::Open(tree.Roots(), vwin32), 0);
  // A: floppy, C: sr0, D: sda1, E: md0.
  std::vector<uint8_t> buf(1024);
  DiskIoPacket packet;
  packet.startSector = 3;
  packet.count = 2;
  packet.buffer = buf.data();
  packet.bufferSize = buf.size();
  ASSERT_TRUE(vwin32->AbsoluteDiskRead(3, packet));  // 0-based: D:
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + 13), "PART-SECTOR-3");
  // Clears the marker, so the second read cannot pass on bytes left by the first.
  std::fill(buf.begin(), buf.end(), 0);
  ASSERT_TRUE(vwin32->ExtAbsoluteDiskRead(4, packet));  // 1-based: D:
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + 13), "PART-SECTOR-3");
  EXPECT_FALSE(vwin32->ExtAbsoluteDiskRead(3, packet));  // C: is a CD drive
  packet.startSector = 40959;                            // the last sector and one beyond
  EXPECT_FALSE(vwin32->ExtAbsoluteDiskRead(4, packet));
  EXPECT_FALSE(vwin32->ExtAbsoluteDiskRead(9, packet));  // no such drive
}

TEST_F(Win9xServicesTest, DeviceParameters) {
  std::unique_ptr<Vwin32Service> vwin32;
  ASSERT_EQ(Vwin32Service::Open(tree.Roots(), vwin32), 0);
  // A sector count goes into totalSectors when it fits 16 bits, else that field is 0 and large
  // holds it: 40960 fits, 81920 does not. The cylinders agree with 255 heads of 63 sectors: 40960
  // / 16065 gives 2 and 81920 / 16065 gives 5.
  struct Case {
    uint8_t drive;
    uint8_t type;
    uint16_t attributes, cylinders, totalSectors;
    uint32_t large, hidden;
  } cases[] = {
      {1, 7, 0x02, 80, 2880, 0, 0},                  // A: 1.44 MB floppy
      {4, 5, 0x01, 2, 40960, 0, 2048},               // D: the partition: geometry of its own size
      {5, 5, 0x01, 5, 0, 81920, 0},                  // E: md0
  };
  for (const auto& c : cases) {
    DosDeviceParameters p;
    p.specialFunctions = 1;
    ASSERT_TRUE(vwin32->GetDeviceParameters(c.drive, p)) << int{c.drive};
    EXPECT_EQ(p.specialFunctions, 1);
    EXPECT_EQ(p.deviceType, c.type) << int{c.drive};
    EXPECT_EQ(p.deviceAttributes, c.attributes) << int{c.drive};
    EXPECT_EQ(p.cylinders, c.cylinders) << int{c.drive};
    EXPECT_EQ(p.totalSectors, c.totalSectors) << int{c.drive};
    EXPECT_EQ(p.largeTotalSectors, c.large) << int{c.drive};
    EXPECT_EQ(p.hiddenSectors, c.hidden) << int{c.drive};
    EXPECT_EQ(p.bytesPerSector, 512);
  }
  DosDeviceParameters p;
  EXPECT_FALSE(vwin32->GetDeviceParameters(3, p));  // CD drive
}

TEST_F(Win9xServicesTest, MscdexServesTheCdDrive) {
  std::unique_ptr<Int2fDriver> mscdex;
  ASSERT_EQ(Int2fDriver::Load(tree.Roots(), mscdex), 0);
  EXPECT_TRUE(mscdex->IsCdDrive(2));
  EXPECT_FALSE(mscdex->IsCdDrive(3));
  uint32_t size = 0;
  ASSERT_TRUE(mscdex->VolumeSize(2, size));
  EXPECT_EQ(size, 100u + 150u);
  std::vector<uint8_t> buf(2048);
  ASSERT_TRUE(mscdex->AbsoluteRead(2, 7, buf.data()));
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + 11), "CD-SECTOR-7");
  // The CD has blocks 0 to 99, so 100 is the first one past its end. The next call names a valid
  // block, but on a drive that is no CD.
  EXPECT_FALSE(mscdex->AbsoluteRead(2, 100, buf.data()));
  EXPECT_FALSE(mscdex->AbsoluteRead(3, 0, buf.data()));
}

TEST(Win9xServices, LoadFailsWithoutSysfs) {
  testsupport::TempDir dir;
  SystemRoots roots;
  roots.sys = dir.File("none");
  roots.dev = dir.File("none");
  std::unique_ptr<Int13ExtDriver> a;
  std::unique_ptr<Vwin32Service> b;
  std::unique_ptr<Int2fDriver> c;
  EXPECT_NE(Int13ExtDriver::Load(roots, a), 0);
  EXPECT_NE(Vwin32Service::Open(roots, b), 0);
  EXPECT_NE(Int2fDriver::Load(roots, c), 0);
  EXPECT_EQ(a, nullptr);
}

}  // namespace
