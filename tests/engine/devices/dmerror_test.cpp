// Real read errors: a device-mapper "error" target between two linear
// parts of a loop device, read as a physical disk. Needs root, losetup,
// dmsetup and device-mapper; skips itself otherwise.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "engine/devices/localdevice.h"
#include "engine/devices/sectorio.h"
#include "engine/diskio/pdiskio.h"
#include "tests/engine/devices/devicetestutil.h"
#include "tests/engine/diskio/diskiotestutil.h"
#include "tests/support/fakesystree.h"
#include "tests/support/testsupport.h"

namespace {

using devicetest::Bytes;

// The failing range starts at a multiple of eight and is eight sectors long, 4096 bytes in all, so
// it covers one aligned 4096-byte block and no part of its neighbours.
constexpr uint64_t kSectors = 8192;
constexpr int64_t kBadFirst = 1000, kBadLast = 1007;

// Returns the reason to skip, or an empty text when everything is there. It only looks, so a skip
// at this point leaves nothing to undo.
std::string WhyNoDeviceMapper() {
  if (::geteuid() != 0) return "needs root for loop and device-mapper devices";
  if (!testsupport::HaveProgram("losetup") || !testsupport::HaveProgram("dmsetup")) return "losetup or dmsetup missing";
  if (::access("/dev/loop-control", F_OK) != 0) return "no loop devices on this machine";
  // A driver is listed in /proc/misc only while the running kernel has it, so having the dmsetup
  // program is not enough.
  std::ifstream misc("/proc/misc");
  const std::string devices((std::istreambuf_iterator<char>(misc)), std::istreambuf_iterator<char>());
  if (devices.find("device-mapper") == std::string::npos) return "the kernel has no device-mapper";
  return {};
}

// A loop device over a patterned image and a mapped device that fails
// sectors kBadFirst to kBadLast; both removed on destruction.
class ErrorDevice {
 public:
  // Reports failure through why, which is left alone on success. Each of loop_ and name_ stays
  // empty unless its device was made, and the destructor relies on that to undo just the steps
  // that worked.
  ErrorDevice(const std::string& image, std::string* why) {
    std::string out;
    if (testsupport::Run({"losetup", "--find", "--show", image}, &out) != 0 || out.empty()) {
      *why = "losetup could not attach a loop device";
      return;
    }
    // losetup ends the node's path with a newline, which would break the table line built from it.
    loop_ = out.substr(0, out.find('\n'));
    name_ = "recovery-test-" + std::to_string(::getpid());
    // Three lines of start, length and target: "0 1000 linear", "1000 8 error" and "1008 7184
    // linear", together 8192 sectors. Each linear part starts in the loop device at its own start
    // sector, so sector n of the mapped device is sector n of the image.
    const std::string table = "0 " + std::to_string(kBadFirst) + " linear " + loop_ + " 0\n" + std::to_string(kBadFirst) +
                              " " + std::to_string(kBadLast - kBadFirst + 1) + " error\n" + std::to_string(kBadLast + 1) +
                              " " + std::to_string(kSectors - kBadLast - 1) + " linear " + loop_ + " " +
                              std::to_string(kBadLast + 1) + "\n";
    if (testsupport::Run({"dmsetup", "create", name_, "--table", table}) != 0) {
      *why = "dmsetup could not create the error device";
      // Makes Node() return an empty text and stops the destructor from removing a device that was
      // never created. The loop device is still detached.
      name_.clear();
    }
  }
  // The mapped device holds the loop device open, so it has to go first.
  ~ErrorDevice() {
    if (!name_.empty()) testsupport::Run({"dmsetup", "remove", "--retry", name_});
    if (!loop_.empty()) testsupport::Run({"losetup", "-d", loop_});
  }
  std::string Node() const { return name_.empty() ? std::string() : "/dev/mapper/" + name_; }

 private:
  std::string loop_, name_;
};

TEST(DeviceMapperErrors, BadSectorsAreRecordedAndThenSkipped) {
  const std::string why = WhyNoDeviceMapper();
  if (!why.empty()) GTEST_SKIP() << why;
  // Declared before the folder and the devices, so it is released last, after the loop device is
  // detached and the image deleted.
  diskiotest::LoopDeviceLock lock;
  testsupport::TempDir dir;
  const std::string image = dir.File("disk.img");
  diskiotest::WritePatternFile(image, kSectors * 512);
  std::string failure;
  ErrorDevice mapped(image, &failure);
  if (mapped.Node().empty()) GTEST_SKIP() << failure;
  // The node can appear a little after dmsetup returns; this waits at most 100 times 20 ms, two
  // seconds.
  for (int i = 0; i < 100 && !std::filesystem::exists(mapped.Node()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

  // The mapped device stands in as disk 128 of a fake tree.
  testsupport::FakeSystemTree tree(dir.File("root"));
  const std::string node = tree.AddDevice("sda", kSectors * 512);
  // create_symlink fails on an existing path, so the tree's own node makes room for the link.
  std::filesystem::remove(node);
  std::filesystem::create_symlink(mapped.Node(), node);
  TPDiskIO io(tree.Roots());
  PDiskIO = &io;
  devicetest::ScopedDeviceOptions options;
  diskiotest::LogCapture log;
  // Counts the matching lines logged so far; a comparison after each read shows whether that read
  // added one.
  auto splits = [&] {
    int n = 0;
    for (const auto& line : log.lines) n += line.find("First time read error") != std::string::npos;
    return n;
  };
  TLocalDevice dev;
  dev.Kind = ldPhysicalDisk;
  dev.DriveNumber = 128;
  dev.TotalSec = kSectors;
  dev.BytesPerSector = 512;
  dev.Name = u"mapped";

  Bytes out(64 * 512);
  // Sectors 980 to 1043: 20 good ones, the 8 bad ones and 36 good ones. The read succeeds in spite
  // of the errors.
  ASSERT_TRUE(dev.ReadSec(64, out.data(), true, 980));
  EXPECT_EQ(dev.FilledSectors(), 8u);
  // Eight failing sectors become one range, with both ends included.
  ASSERT_EQ(dev.BadSectors.size(), 1u);
  EXPECT_EQ(dev.BadSectors[0].First, kBadFirst);
  EXPECT_EQ(dev.BadSectors[0].Last, kBadLast);
  EXPECT_EQ(splits(), 1);
  for (int64_t s = 980; s < 1044; ++s) {
    const size_t at = static_cast<size_t>(s - 980) * 512;
    if (s >= kBadFirst && s <= kBadLast)
      EXPECT_TRUE(devicetest::IsFilled(out, static_cast<size_t>(s - 980), 512)) << s;
    else
      EXPECT_EQ(Bytes(out.begin() + static_cast<std::ptrdiff_t>(at), out.begin() + static_cast<std::ptrdiff_t>(at + 512)),
                diskiotest::Pattern(static_cast<uint64_t>(s) * 512, 512))
          << s;
  }
  // The known range is skipped: the second read makes no single-sector reads.
  ASSERT_TRUE(dev.ReadSec(64, out.data(), true, 980));
  // Still 8 and not 16, so the count does not add up over the two reads, and the range is not
  // recorded a second time.
  EXPECT_EQ(dev.FilledSectors(), 8u);
  EXPECT_EQ(dev.BadSectors.size(), 1u);
  EXPECT_EQ(splits(), 1);
  PDiskIO = nullptr;
}

}  // namespace
