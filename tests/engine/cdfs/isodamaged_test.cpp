// Damaged copies of a disc image made by xorriso, read by rprobe: a folder
// whose extent lies past the end of the image or is empty cannot be read,
// and that is told (a message and a failing exit status), never shown as an
// empty folder.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"

namespace {

constexpr size_t kIsoSector = 2048;
// The root folder's record in the primary volume descriptor (sector 16).
constexpr size_t kRootRecord = 16 * kIsoSector + 156;

void PutBoth32(std::vector<uint8_t>& image, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    image[at + i] = static_cast<uint8_t>(value >> (8 * i));
    image[at + 7 - i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

uint32_t GetLE32(const std::vector<uint8_t>& image, size_t at) {
  return image[at] | image[at + 1] << 8 | image[at + 2] << 16 | static_cast<uint32_t>(image[at + 3]) << 24;
}

// The record of the subfolder SUB in the root folder; 0 when not found.
size_t SubfolderRecord(const std::vector<uint8_t>& image) {
  const size_t root = size_t{GetLE32(image, kRootRecord + 2)} * kIsoSector;
  const size_t end = root + GetLE32(image, kRootRecord + 10);
  for (size_t at = root; at < end && at < image.size() && image[at] != 0; at += image[at])
    if (image[at + 32] == 3 && std::memcmp(&image[at + 33], "SUB", 3) == 0) return at;
  return 0;
}

struct DiscDamage {
  const char* label;
  std::function<bool(std::vector<uint8_t>&)> damage;
  // Whether the root folder still lists its file.
  bool rootReadable;
};
void PrintTo(const DiscDamage& c, std::ostream* os) { *os << c.label; }

class IsoDamage : public ::testing::TestWithParam<DiscDamage> {};

TEST_P(IsoDamage, UnreadableFolderIsTold) {
  if (!testsupport::HaveProgram("xorriso")) GTEST_SKIP() << "xorriso is not installed";
  const DiscDamage& c = GetParam();
  testsupport::TempDir dir;
  const std::string tree = dir.File("tree");
  ASSERT_EQ(testsupport::Run({"mkdir", "-p", tree + "/sub"}), 0);
  testsupport::WriteFileText(tree + "/top.txt", "top\n");
  testsupport::WriteFileText(tree + "/sub/inner.txt", "inner\n");
  const std::string made = dir.File("made.iso");
  ASSERT_EQ(testsupport::RunQuiet({"xorriso", "-abort_on", "FAILURE", "-outdev", made, "-map", tree, "/", "-commit"}),
            0);
  std::vector<uint8_t> image = testsupport::ReadFileBytes(made);
  ASSERT_GT(image.size(), 17 * kIsoSector);
  ASSERT_EQ(std::memcmp(&image[16 * kIsoSector], "\1CD001\1", 7), 0);
  ASSERT_TRUE(c.damage(image));
  const std::string damaged = dir.File("damaged.iso");
  testsupport::WriteFileBytes(damaged, image);

  std::string listed, saved;
  EXPECT_NE(testsupport::Run({testsupport::RprobeTool(), "list", damaged}, &listed), 0) << listed;
  EXPECT_EQ(listed.find("TOP.TXT\tfile") != std::string::npos, c.rootReadable) << listed;
  const std::string out = dir.File("out");
  ASSERT_EQ(testsupport::Run({"mkdir", out}), 0);
  EXPECT_NE(testsupport::Run({testsupport::RprobeTool(), "save", damaged, out}, &saved), 0) << saved;
}

INSTANTIATE_TEST_SUITE_P(
    Damaged, IsoDamage,
    ::testing::Values(DiscDamage{"RootExtentPastTheEnd",
                                 [](std::vector<uint8_t>& image) {
                                   PutBoth32(image, kRootRecord + 2, 0x00FFFFF0);
                                   return true;
                                 },
                                 false},
                      DiscDamage{"RootSizeZero",
                                 [](std::vector<uint8_t>& image) {
                                   PutBoth32(image, kRootRecord + 10, 0);
                                   return true;
                                 },
                                 false},
                      DiscDamage{"SubfolderExtentPastTheEnd",
                                 [](std::vector<uint8_t>& image) {
                                   const size_t sub = SubfolderRecord(image);
                                   if (sub == 0) return false;
                                   PutBoth32(image, sub + 2, 0x00FFFFF0);
                                   return true;
                                 },
                                 true}),
    [](const ::testing::TestParamInfo<DiscDamage>& info) { return std::string(info.param.label); });

}  // namespace
