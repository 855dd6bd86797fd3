// Mounts volumes made by mkfs.fat and filled by mtools and compares what the
// drive lists and saves with The Sleuth Kit's view of the same image.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/model/savechain.h"
#include "engine/model/savecontext.h"
#include "fatfixture.h"

using namespace fattest;

namespace {

struct VolumeCase {
  const char* name;
  int sizeKiB;
  std::vector<std::string> mkfs;
};

void PrintTo(const VolumeCase& c, std::ostream* os) { *os << c.name; }

class FatOracleTest : public ::testing::TestWithParam<VolumeCase> {};

// Writes the named files (name, size) into a fresh staging folder and copies
// them in that order into folder on the image with one mcopy call.
void CopyFiles(const testsupport::TempDir& dir, const std::string& image, const std::string& folder,
               const std::vector<std::pair<std::string, size_t>>& files, uint32_t& seed) {
  const std::string stage = dir.File("stage" + std::to_string(seed));
  ASSERT_EQ(testsupport::Run({"mkdir", stage}), 0);
  std::vector<std::string> args = {"-o"};
  for (const auto& [name, size] : files) {
    testsupport::WriteFileBytes(stage + "/" + name, Pattern(size, seed++));
    args.push_back(stage + "/" + name);
  }
  args.push_back(folder);
  ASSERT_EQ(Mtools("mcopy", image, args), 0);
}

// Fills the image with folders, files of many sizes, long and Unicode names,
// fragmented files (interleaved writes and deletes) and deleted entries.
void FillOracleVolume(const testsupport::TempDir& dir, const std::string& image) {
  ASSERT_EQ(Mtools("mmd", image, {"::/docs", "::/docs/deep", "::/gone", "::/gone/inner"}), 0);
  uint32_t seed = 1;
  std::vector<std::pair<std::string, size_t>> docs;
  std::vector<std::string> fillers;
  for (size_t size : {0, 1, 511, 512, 513, 4095, 4096, 4097, 33000, 70001}) {
    docs.emplace_back("file_" + std::to_string(size) + ".bin", size);
    docs.emplace_back("filler" + std::to_string(size), 3000);
    fillers.push_back("::/docs/filler" + std::to_string(size));
  }
  CopyFiles(dir, image, "::/docs", docs, seed);
  // mtools gives lower-case 8.3 names no long name: the record's case byte
  // says which part is lower case.
  CopyFiles(dir, image, "::/",
            {{"SHORT.TXT", 1234}, {"Grüße aus Köln – ünïcødé.txt", 777}, {"boot.ini", 50}, {"README.txt", 60},
             {"lower.TXT", 70}},
            seed);
  CopyFiles(dir, image, "::/docs/deep", {{"A rather long name with spaces and more than thirteen.data", 9000}}, seed);
  CopyFiles(dir, image, "::/gone/inner", {{"lost one.bin", 2500}}, seed);
  CopyFiles(dir, image, "::/gone", {{"kept-in-deleted-folder.txt", 100}}, seed);
  // The freed fillers leave holes that the next files fill.
  ASSERT_EQ(Mtools("mdel", image, fillers), 0);
  // The Sleuth Kit cuts names near 196 characters; 255 are tested elsewhere.
  const std::string longName = "a long name of 185 characters " + std::string(151, 'x') + ".txt";
  CopyFiles(dir, image, "::/", {{"fragmented.bin", 20000}, {"DELME.BIN", 5000}, {longName, 64}}, seed);
  CopyFiles(dir, image, "::/docs", {{"small deleted.txt", 300}}, seed);
  ASSERT_EQ(Mtools("mdel", image, {"::/docs/small deleted.txt", "::/DELME.BIN", "::/docs/file_4097.bin"}), 0);
  ASSERT_EQ(Mtools("mdeltree", image, {"::/gone"}), 0);
}

TEST_P(FatOracleTest, ListsAndSavesWhatTheSleuthKitFinds) {
  if (!HaveFatTools() || !HaveSleuthKit()) GTEST_SKIP() << "dosfstools, mtools or sleuthkit missing";
  testsupport::TempDir dir;
  const std::string image = dir.File("vol.img");
  ASSERT_TRUE(MakeFat(image, GetParam().sizeKiB, GetParam().mkfs));
  FillOracleVolume(dir, image);

  MountedImage m = MountImage(image);
  ASSERT_TRUE(m.mounted);
  const auto listed = ListTree(*m.drive);
  const auto tskAll = TskFiles(image, false);
  const auto tskDeleted = TskFiles(image, true);

  // Live files are found by their exact path; deleted ones without case,
  // their first character being lost.
  std::map<std::string, Listed> ours;
  std::set<std::string> ourDeleted, theirDeleted;
  for (const Listed& l : listed)
    if (!l.folder) {
      ours[l.deleted ? AsciiUpper(l.path) : l.path] = l;
      if (l.deleted) ourDeleted.insert(AsciiUpper(l.path) + " " + std::to_string(l.size));
    }
  for (const auto& [path, f] : tskDeleted) theirDeleted.insert(AsciiUpper(path) + " " + std::to_string(f.size));
  EXPECT_EQ(ourDeleted, theirDeleted);

  // Every file that is not deleted, and every deleted one whose clusters
  // the later files did not take, saves with The Sleuth Kit's bytes.
  const auto saved = dir.File("saved");
  ASSERT_EQ(testsupport::Run({"mkdir", saved}), 0);
  SaveContext.ReplaceAll = true;
  int compared = 0;
  for (const auto& [path, f] : tskAll) {
    auto it = ours.find(f.deleted ? AsciiUpper(path) : path);
    ASSERT_NE(it, ours.end()) << path;
    EXPECT_EQ(it->second.size, f.size) << path;
    auto* file = static_cast<TFATFile*>(it->second.item);
    if (f.deleted) {
      file->UpdateCondition();
      if (file->Condition != icGood) continue;
    }
    ChooseSaveFATCopy(*file);
    ASSERT_TRUE(file->SaveTo(saved + "/")) << path;
    std::u16string name = file->GetName();
    // A live file is saved under the name The Sleuth Kit shows.
    if (!f.deleted) {
      EXPECT_TRUE(path.ends_with(Utf16ToUtf8(name))) << path;
    }
    EXPECT_EQ(testsupport::ReadFileBytes(saved + "/" + Utf16ToUtf8(name)), TskBytes(image, f.inode)) << path;
    ++compared;
  }
  SaveContext.ReplaceAll = false;
  EXPECT_GT(compared, 15);
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, FatOracleTest,
    ::testing::Values(VolumeCase{"fat12", 1440, {"-F", "12"}},
                      VolumeCase{"fat12_onefat_bigroot", 2000, {"-F", "12", "-f", "1", "-r", "512", "-s", "2"}},
                      VolumeCase{"fat16", 20000, {"-F", "16"}},
                      VolumeCase{"fat16_1k_sectors", 20000, {"-F", "16", "-S", "1024", "-s", "1"}},
                      VolumeCase{"fat16_64k_clusters", 300000, {"-F", "16", "-s", "128"}},
                      VolumeCase{"fat32", 40000, {"-F", "32", "-s", "1"}},
                      VolumeCase{"fat32_4k_sectors", 300000, {"-F", "32", "-S", "4096", "-s", "1"}},
                      VolumeCase{"fat32_onefat", 80000, {"-F", "32", "-f", "1", "-s", "2"}},
                      VolumeCase{"fat12_1k_sectors_128k_clusters", 30000, {"-F", "12", "-S", "1024", "-s", "128"}},
                      VolumeCase{"fat12_4k_sectors_512k_clusters", 60000, {"-F", "12", "-S", "4096", "-s", "128"}}),
    [](const ::testing::TestParamInfo<VolumeCase>& info) { return std::string(info.param.name); });

}  // namespace
