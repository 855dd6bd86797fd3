// The sector I/O on a real loop device, with 512- and 4096-byte sectors.
// Needs root, losetup and loop devices; skips itself otherwise.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/diskio/ldiskio.h"
#include "engine/diskio/pdiskio.h"
#include "platform/blockdevice.h"
#include "platform/disktable.h"
#include "tests/engine/diskio/diskiotestutil.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A loop device attached to an image with partition scanning; detached on
// destruction.
class LoopDevice {
 public:
  // Attaches image; empty Name() when that fails (the reason in *why).
  LoopDevice(const std::string& image, uint32_t sectorSize, std::string* why) {
    std::string out;
    // With --show, losetup prints the node it chose, for example /dev/loop0 and a line break. The
    // text is cut at the break to give node_, and what follows the last slash, loop0, becomes
    // name_.
    if (testsupport::Run({"losetup", "--find", "--show", "--partscan", "--sector-size", std::to_string(sectorSize), image},
                         &out) != 0 ||
        out.empty()) {
      *why = "losetup could not attach a loop device";
      // Leaves node_ empty, which tells the destructor that there is nothing to detach.
      return;
    }
    node_ = out.substr(0, out.find('\n'));
    name_ = node_.substr(node_.rfind('/') + 1);
  }
  ~LoopDevice() {
    if (!node_.empty()) testsupport::Run({"losetup", "-d", node_});
  }
  const std::string& Name() const { return name_; }

 private:
  std::string node_, name_;
};

// Returns the first obstacle found, or an empty string when the tests can run.
std::string WhyNoLoopDevices() {
  if (::geteuid() != 0) return "needs root to attach loop devices";
  if (!testsupport::HaveProgram("losetup")) return "losetup is not installed";
  if (::access("/dev/loop-control", F_OK) != 0) return "no /dev/loop-control on this machine";
  return {};
}

// Looks first and sleeps afterwards, so a path that exists costs no wait. The default of 500 tries
// with 20 ms between them waits about 10 seconds, and 10 tries about 200 ms. Polling is needed
// because partition entries and device nodes can turn up some time after the attach.
bool WaitFor(const std::string& path, int tries = 500) {
  for (int i = 0; i < tries; ++i) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The parameter is the sector size of the loop device in bytes.
class LoopDeviceTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    const std::string why = WhyNoLoopDevices();
    // A skip in SetUp leaves this function at once, and GoogleTest then does not run the test
    // body.
    if (!why.empty()) GTEST_SKIP() << why;
    image = dir.File("loop.img");
    diskiotest::WritePatternFile(image, 16 << 20);
    // One MBR partition of type 0x83 from 1 MiB to 9 MiB, counted in the
    // device's sectors.
    const uint32_t n = GetParam();
    Bytes mbr(512, 0);
    // With 512-byte sectors the partition starts at 2048 and is 16384 long; with 4096-byte sectors
    // these are 256 and 2048. The byte range in the image is the same for both.
    const uint32_t start = (1 << 20) / n, length = (8 << 20) / n;
    // The first table entry begins at byte 446: its type is at offset 4, its start sector at 8 and
    // its length at 12.
    mbr[446 + 4] = 0x83;
    for (int i = 0; i < 4; ++i) {
      // MBR fields are little-endian, so the lowest byte goes first: a start of 2048 is stored as
      // 00 08 00 00.
      mbr[446 + 8 + i] = static_cast<uint8_t>(start >> (8 * i));
      mbr[446 + 12 + i] = static_cast<uint8_t>(length >> (8 * i));
    }
    // These two bytes close the first 512 bytes for either sector size; without them the table is
    // not recognized as an MBR.
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    {
      // Opened for reading and writing because output mode alone would empty the image. The
      // enclosing block closes the stream, so the table is in the file before it is read back and
      // attached.
      std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
      f.write(reinterpret_cast<const char*>(mbr.data()), 512);
    }
    contents = testsupport::ReadFileBytes(image);
    std::string reason;
    loop = std::make_unique<LoopDevice>(image, n, &reason);
    if (loop->Name().empty()) GTEST_SKIP() << reason;
    // Linux puts a p before the partition number when the disk name ends in a digit, as in
    // loop0p1.
    partition = loop->Name() + "p1";
    // Some kernels leave the scan to user space.
    if (!WaitFor("/sys/block/" + loop->Name() + "/" + partition, 10)) testsupport::Run({"partx", "-a", "/dev/" + loop->Name()});
    ASSERT_TRUE(WaitFor("/sys/block/" + loop->Name() + "/" + partition)) << "the kernel did not scan the partition";
    ASSERT_TRUE(WaitFor("/dev/" + partition)) << "no device node for the partition";
  }
  // Disks are numbered from 128 in table order. The result depends on the other disks of the
  // machine, so it is looked up by name, with -1 when the device is not listed.
  int DiskNumber() const {
    DiskTable table;
    table.Load(SystemRoots());
    for (size_t k = 0; k < table.Disks().size(); ++k)
      if (table.Disks()[k].name == loop->Name()) return 128 + static_cast<int>(k);
    return -1;
  }

  diskiotest::LoopDeviceLock lock;
  testsupport::TempDir dir;
  std::string image, partition;
  Bytes contents;
  // Declared after the lock and the directory and therefore destroyed before them: the device is
  // detached while its image and the lock are still there.
  std::unique_ptr<LoopDevice> loop;
  diskiotest::LogCapture log;
};

TEST_P(LoopDeviceTest, BlockDeviceReadsUnbuffered) {
  BlockDevice dev;
  ASSERT_EQ(dev.Open("/dev/" + loop->Name(), true), 0);
  EXPECT_TRUE(dev.IsBlockDevice());
  EXPECT_TRUE(dev.IsDirect());
  uint32_t sector = 0;
  uint64_t size = 0;
  ASSERT_EQ(dev.QuerySectorSize(sector), 0);
  EXPECT_EQ(sector, GetParam());
  ASSERT_EQ(dev.QuerySize(size), 0);
  EXPECT_EQ(size, 16u << 20);
}

TEST_P(LoopDeviceTest, PhysicalDiskGeometryAndReads) {
  const int disk = DiskNumber();
  ASSERT_GE(disk, 128) << "the loop device is not among the numbered disks";
  const uint32_t n = GetParam();
  TPDiskIO io;
  TDriveGeometry g;
  ASSERT_TRUE(io.GetGeometry(disk, g)) << log.All();
  EXPECT_EQ(g.BytesPerSector, n);
  EXPECT_EQ(g.TotalSectors, (16 << 20) / n);
  EXPECT_EQ(g.MediaClass, mcFixed);
  // Straight into an aligned buffer and through the transfer buffer for an
  // unaligned one, across the 2 MiB piece size.
  PageBuffer aligned;
  ASSERT_EQ(aligned.Allocate(3 << 20), 0);
  // 3 MiB are 6144 sectors of 512 bytes or 768 of 4096, more than one 2 MiB piece in either case.
  const uint32_t count = (3 << 20) / n;
  ASSERT_TRUE(io.ReadSectors(disk, count, aligned.Data(), 5)) << log.All();
  EXPECT_TRUE(std::equal(aligned.Data(), aligned.Data() + (3 << 20), contents.begin() + 5 * n));
  // The spare byte makes room for the read to begin at data() + 1, an odd address that no sector
  // alignment allows.
  Bytes unaligned((3 << 20) + 1);
  ASSERT_TRUE(io.ReadSectors(disk, count, unaligned.data() + 1, 7)) << log.All();
  EXPECT_TRUE(std::equal(unaligned.begin() + 1, unaligned.end(), contents.begin() + 7 * n));
  // Starts on the last sector and asks for two, so the second one does not exist.
  EXPECT_FALSE(io.ReadSectors(disk, 2, aligned.Data(), (16 << 20) / n - 1));
}

TEST_P(LoopDeviceTest, PartitionAsALogicalDrive) {
  const uint32_t n = GetParam();
  TLDiskIO io;
  int drive = 0;
  // The letter depends on the volumes the machine already has, so the partition is searched for by
  // its device name.
  for (int d = 1; d <= 26; ++d)
    if (io.Volume(d) && io.Volume(d)->device.name == partition) drive = d;
  if (drive == 0) GTEST_SKIP() << "the partition got no drive letter (more than 26 volumes)";
  TLDriveGeometry g;
  ASSERT_TRUE(io.GetGeometry(drive, g)) << log.All();
  EXPECT_EQ(g.BytesPerSector, n);
  EXPECT_EQ(g.TotalSectors, (8u << 20) / n);
  EXPECT_EQ(g.PartitionInfo.StartingOffset, 1 << 20);
  EXPECT_EQ(g.PartitionInfo.PartitionType, 0x83);
  Bytes out(64 * n);
  ASSERT_TRUE(io.ReadSectors(drive, 64, out.data(), 3)) << log.All();
  // The volume starts 1 MiB into the image, and its sector 3 lies three device sectors after that.
  EXPECT_TRUE(std::equal(out.begin(), out.end(), contents.begin() + (1 << 20) + 3 * n));
}

INSTANTIATE_TEST_SUITE_P(SectorSizes, LoopDeviceTest, ::testing::Values(512u, 4096u),
                         [](const auto& info) { return "Sector" + std::to_string(info.param); });

}  // namespace
