/*
 * Reads an ordinary file through BlockDevice in place of a real disk, so the tests need no special
 * rights. Each test opens the image written by SetUp and passes a shared page buffer as the bounce
 * area for reads. Results are error numbers, with 0 for success, and the bytes read are compared
 * with the generated pattern.
 */
#include "platform/blockdevice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/pagebuffer.h"
#include "tests/support/testsupport.h"

namespace {

std::vector<uint8_t> Bytes(size_t n) {
  std::vector<uint8_t> v(n);
  // The second term shifts the pattern as it goes on, so data from a wrong offset shows up: byte 0
  // is 0, but byte 256 is 1.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return v;
}

class BlockDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data = Bytes(100000);
    path = dir.File("image");
    testsupport::WriteFileBytes(path, data);
    ASSERT_EQ(bounce.Allocate(8192), 0);
  }
  testsupport::TempDir dir;
  std::vector<uint8_t> data;
  std::string path;
  PageBuffer bounce;
};

TEST_F(BlockDeviceTest, ImageFileAnswersSizeButNotSectorSize) {
  BlockDevice dev;
  ASSERT_EQ(dev.Open(path, true), 0);
  EXPECT_FALSE(dev.IsBlockDevice());
  EXPECT_FALSE(dev.IsDirect());  // files are never read unbuffered
  uint64_t size = 0;
  EXPECT_EQ(dev.QuerySize(size), 0);
  EXPECT_EQ(size, data.size());
  uint32_t sector = 0;
  EXPECT_EQ(dev.QuerySectorSize(sector), ENOTTY);
}

TEST_F(BlockDeviceTest, ReadsInPiecesIntoAnyBuffer) {
  BlockDevice dev;
  ASSERT_EQ(dev.Open(path, false), 0);
  std::vector<uint8_t> out(30001);
  size_t done = 0;
  // An odd destination address and a length of several bounce pieces.
  ASSERT_EQ(dev.Read(1234, out.data() + 1, 30000, bounce.Data(), bounce.Size(), &done), 0);
  EXPECT_EQ(done, 30000u);
  EXPECT_TRUE(std::equal(out.begin() + 1, out.end(), data.begin() + 1234));
}

TEST_F(BlockDeviceTest, ShortReadReportsWhatCame) {
  BlockDevice dev;
  ASSERT_EQ(dev.Open(path, false), 0);
  std::vector<uint8_t> out(20000);
  size_t done = 0;
  // The image ends 10000 bytes after this offset. The call fails, yet the count and the bytes that
  // did arrive remain usable.
  EXPECT_EQ(dev.Read(90000, out.data(), out.size(), bounce.Data(), bounce.Size(), &done), ENODATA);
  EXPECT_EQ(done, 10000u);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 10000, data.begin() + 90000));
}

TEST_F(BlockDeviceTest, RefusesWhatIsNoDevice) {
  BlockDevice dev;
  EXPECT_EQ(dev.Open(dir.File("missing"), false), ENOENT);
  EXPECT_EQ(dev.Open(dir.Path(), false), ENODEV);
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(dev.Open(fifo, false), ENODEV);  // and does not wait for a writer
  EXPECT_FALSE(dev.IsOpen());
  std::vector<uint8_t> out(512);
  EXPECT_EQ(dev.Read(0, out.data(), out.size(), bounce.Data(), bounce.Size()), EBADF);
}

TEST(PageBuffer, IsPageAlignedAndZeroed) {
  PageBuffer b;
  ASSERT_EQ(b.Allocate(0x200000), 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b.Data()) % 4096, 0u);
  EXPECT_EQ(b.Size(), 0x200000u);
  EXPECT_EQ(b.Data()[0x1FFFFF], 0);
  // A refused size also drops the earlier buffer, so old pointers into it must not be used.
  EXPECT_EQ(b.Allocate(0), EINVAL);
  EXPECT_TRUE(b.Empty());
}

}  // namespace
