/*
 * Checks that data passes through the scrambling stream unchanged for the caller while the file
 * holds its scrambled form. The tests write inside an inner scope, so the writer is destroyed
 * before the file is opened again, and compare the raw bytes with ScrambleBytes applied to the
 * same data. Reading back must give the plain data, from the start and from a position in the
 * middle.
 */
#include "core/cryptedfilestream.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/scramble.h"
#include "tests/support/testsupport.h"

namespace {

TEST(Scramble, IsABijectionThatHidesText) {
  std::set<uint8_t> images;
  int fixedPoints = 0;
  for (int b = 0; b < 256; ++b) {
    uint8_t s = ScrambleByte(static_cast<uint8_t>(b));
    images.insert(s);
    EXPECT_EQ(UnscrambleByte(s), b);
    if (s == b) ++fixedPoints;
  }
  // 256 distinct images of 256 inputs prove that no two bytes collide, so scrambling can be
  // undone.
  EXPECT_EQ(images.size(), 256u);
  EXPECT_LT(fixedPoints, 4);
}

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  // The i / 251 term keeps 64 KiB chunks from being alike: byte 0 is 0, but byte 65536 is 0 + 261,
  // cut to 5, so a swapped or repeated chunk shows.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return v;
}

// Sizes around the stream's internal write chunk of 64 KiB.
class CryptedFileStreamRoundTrip : public ::testing::TestWithParam<size_t> {};

TEST_P(CryptedFileStreamRoundTrip, StoresScrambledAndReadsPlain) {
  testsupport::TempDir dir;
  std::string path = dir.File("data.bin");
  const std::vector<uint8_t> plain = Pattern(GetParam());
  std::vector<uint8_t> callerCopy = plain;
  {
    TCryptedFileStream out(path, TFileStream::Mode::Create);
    out.WriteBuffer(callerCopy.data(), static_cast<int64_t>(callerCopy.size()));
  }
  EXPECT_EQ(callerCopy, plain) << "the caller's buffer must stay plain";

  std::vector<uint8_t> onDisk = testsupport::ReadFileBytes(path);
  std::vector<uint8_t> expected = plain;
  ScrambleBytes(expected.data(), expected.size());
  EXPECT_EQ(onDisk, expected);

  TCryptedFileStream in(path, TFileStream::Mode::Read);
  std::vector<uint8_t> back(plain.size());
  in.ReadBuffer(back.data(), static_cast<int64_t>(back.size()));
  EXPECT_EQ(back, plain);
  uint8_t extra;
  EXPECT_EQ(in.Read(&extra, 1), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CryptedFileStreamRoundTrip,
                         ::testing::Values(size_t{0}, size_t{1}, size_t{65536}, size_t{65536 * 2 + 17}),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param); });

TEST(CryptedFileStream, ReadsFromAnyOffset) {
  testsupport::TempDir dir;
  std::string path = dir.File("data.bin");
  std::string text = "[main]\r\nproductname=Example\r\n";
  {
    TCryptedFileStream out(path, TFileStream::Mode::Create);
    out.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  }
  TCryptedFileStream in(path, TFileStream::Mode::Read);
  // "[main]" and its CR LF take 8 bytes, so the 11 letters of the key start here.
  in.SetPosition(8);
  char buf[11] = {};
  in.ReadBuffer(buf, 11);
  EXPECT_EQ(std::string(buf, 11), "productname");
}

TEST(CryptedFileStream, MissingFileRaises) {
  testsupport::TempDir dir;
  EXPECT_THROW(TCryptedFileStream(dir.File("none.ini"), TFileStream::Mode::Read), EStreamError);
}

}  // namespace
