// Volumes whose clusters are larger than 64 KiB, made by mkntfs (which
// writes the sectors-per-cluster byte as a negative power of two, as
// Windows does) and filled through ntfs-3g: mounted, listed and saved as
// ntfscat reads them (The Sleuth Kit refuses such volumes), found by the
// lost-drive scan behind an unpartitioned gap, and searched for lost data.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ntfs/ntfsbootsector.h"
#include "tests/engine/ntfs/ntfsitemsfixture.h"

namespace {

struct BigClusterCase {
  const char* name;
  int clusterBytes;
  int sizeMiB;
  uint8_t bootByte;  // the sectors-per-cluster byte mkntfs writes
};
void PrintTo(const BigClusterCase& c, std::ostream* os) { *os << c.name; }

// Path -> bytes of the files the volumes hold.
const std::map<std::string, std::vector<uint8_t>>& BigClusterFiles() {
  static const std::map<std::string, std::vector<uint8_t>> files = {
      {"a.bin", ntfstest::Pattern(300000, 1)},
      {"d/x.txt", ntfstest::Pattern(3, 2)},
      // Over two clusters of the largest size.
      {"d/big.bin", ntfstest::Pattern(5000000, 3)},
  };
  return files;
}

class NtfsBigClusters : public ::testing::TestWithParam<BigClusterCase> {
 protected:
  static void TearDownTestSuite() { volumes_.clear(); }
  // The case's volume, made on first use; nullptr (with the reason in why)
  // when it cannot be made here.
  const ntfstest::NtfsVolume* Volume(std::string& why) {
    const BigClusterCase& c = GetParam();
    auto& volume = volumes_[c.name];
    if (!volume)
      volume = std::make_unique<ntfstest::NtfsVolume>(c.sizeMiB, c.clusterBytes, [](const ntfstest::NtfsMount& m) {
        bool ok = ::mkdir(m.File("d").c_str(), 0755) == 0;
        for (const auto& [path, bytes] : BigClusterFiles()) ok = ok && ntfstest::PutFile(m.File(path), bytes);
        return ok;
      });
    why = volume->Why();
    return volume->Ok() ? volume.get() : nullptr;
  }

  static std::map<std::string, std::unique_ptr<ntfstest::NtfsVolume>> volumes_;
};

std::map<std::string, std::unique_ptr<ntfstest::NtfsVolume>> NtfsBigClusters::volumes_;

// Byte 13 of the image's boot sector (sectors per cluster); -1 when it
// cannot be read.
int SectorsPerClusterByte(const std::string& image) {
  std::ifstream in(image, std::ios::binary);
  char boot[14] = {};
  return in.read(boot, sizeof boot) ? static_cast<uint8_t>(boot[13]) : -1;
}

std::map<std::string, int64_t> ExpectedSizes() {
  std::map<std::string, int64_t> sizes;
  for (const auto& [path, bytes] : BigClusterFiles()) sizes[path] = static_cast<int64_t>(bytes.size());
  return sizes;
}

TEST_P(NtfsBigClusters, ListsAndSavesWhatNtfscatReads) {
  std::string why;
  const ntfstest::NtfsVolume* volume = Volume(why);
  if (!volume) GTEST_SKIP() << why;
  const std::string& image = volume->Image();
  ASSERT_EQ(SectorsPerClusterByte(image), GetParam().bootByte) << "mkntfs wrote another cluster size";

  std::string listed;
  ASSERT_EQ(testsupport::Run({testsupport::RprobeTool(), "list", image}, &listed), 0) << listed;
  EXPECT_EQ(ntfstest::RprobeFileSizes(listed), ExpectedSizes()) << listed;

  testsupport::TempDir saved;
  std::string report;
  EXPECT_EQ(testsupport::Run({testsupport::RprobeTool(), "save", image, saved.Path()}, &report), 0) << report;
  for (const auto& [path, bytes] : BigClusterFiles()) {
    std::string catted;
    ASSERT_EQ(testsupport::Run({"ntfscat", image, path}, &catted), 0) << path;
    ASSERT_EQ(std::vector<uint8_t>(catted.begin(), catted.end()), bytes) << "ntfscat reads " << path << " otherwise";
    EXPECT_TRUE(testsupport::ReadFileBytes(saved.File(path)) == bytes) << path << " differs from ntfscat's";
  }
}

TEST_P(NtfsBigClusters, FoundByTheLostDriveScanAndSearchedForLostData) {
  std::string why;
  const ntfstest::NtfsVolume* volume = Volume(why);
  if (!volume) GTEST_SKIP() << why;
  // The volume 1 MiB into a disk without a partition table.
  testsupport::TempDir dir;
  const std::string disk = dir.File("disk.img");
  ASSERT_EQ(testsupport::RunQuiet({"dd", "if=" + volume->Image(), "of=" + disk, "bs=1M", "seek=1", "conv=sparse"}),
            0);
  std::string found;
  ASSERT_EQ(testsupport::Run({testsupport::RprobeTool(), "lostdrives", disk, "--quick", "--list"}, &found), 0)
      << found;
  EXPECT_NE(found.find("2048\t"), std::string::npos) << found;
  EXPECT_EQ(ntfstest::RprobeFileSizes(found, "\t"), ExpectedSizes()) << found;

  std::string lost;
  EXPECT_EQ(testsupport::Run({testsupport::RprobeTool(), "lost", volume->Image()}, &lost), 0) << lost;
}

// The byte counts sectors up to 128 and gives larger clusters as 2 to the
// power 256 - byte, up to 2 MiB; the byte for a count is its inverse.
TEST(NtfsSectorsPerClusterByte, CountsOrGivesAPowerOfTwo) {
  const struct {
    uint8_t byte;
    uint32_t sectors;
  } table[] = {{1, 1}, {8, 8}, {128, 128}, {0xF8, 256}, {0xF7, 512}, {0xF4, 4096}, {0xF3, 0}, {0x81, 0}, {0, 0}};
  for (const auto& row : table) {
    EXPECT_EQ(NTFSSectorsPerCluster(row.byte), row.sectors) << int{row.byte};
    if (row.sectors != 0) {
      EXPECT_EQ(NTFSSectorsPerClusterByte(row.sectors), row.byte) << row.sectors;
    }
  }
  EXPECT_EQ(NTFSSectorsPerClusterByte(8192), 0);
  EXPECT_EQ(NTFSSectorsPerClusterByte(3), 0);
}

INSTANTIATE_TEST_SUITE_P(Volumes, NtfsBigClusters,
                         ::testing::Values(BigClusterCase{"Clusters128KiB", 131072, 64, 0xF8},
                                           BigClusterCase{"Clusters2MiB", 2097152, 512, 0xF4}),
                         [](const ::testing::TestParamInfo<BigClusterCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
