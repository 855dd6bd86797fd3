// NTFS volumes made here by mkntfs and filled through an ntfs-3g mount,
// read by the drive and by rprobe and compared with The Sleuth Kit: every
// live file and folder fls lists (the system files aside) is listed by the
// drive with the same size, and every live file rprobe saves holds the
// bytes icat gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/model/folderswitches.h"
#include "engine/model/modelswitches.h"
#include "tests/engine/ntfs/ntfsitemsfixture.h"

namespace {

// ---------------------------------------------------------------------------
// Filling a mounted volume; each returns false when the volume could not be
// filled as asked.

using ntfstest::Pattern;
using ntfstest::PutFile;

bool MakeFolders(const std::string& path) { return std::filesystem::create_directories(path); }

// A file of size bytes that holds the pieces (offset, length) and holes
// elsewhere.
bool PutSparse(const std::string& path, int64_t size, const std::vector<std::pair<int64_t, size_t>>& pieces,
               uint32_t seed) {
  bool ok = PutFile(path, {}) && ::truncate(path.c_str(), size) == 0;
  for (const auto& [at, length] : pieces) ok = ok && ntfstest::WriteAt(path, at, Pattern(length, seed++));
  return ok;
}

bool FillResident(const ntfstest::NtfsMount& m) {
  return PutFile(m.File("tiny.txt"), Pattern(10, 1)) && PutFile(m.File("empty.txt"), {}) &&
         PutFile(m.File("small.bin"), Pattern(600, 2)) && MakeFolders(m.File("inner")) &&
         PutFile(m.File("inner/note.txt"), Pattern(300, 3)) &&
         // Just above what a record holds.
         PutFile(m.File("inner/outside.bin"), Pattern(1100, 4));
}

bool FillNonResident(const ntfstest::NtfsMount& m) {
  bool ok = true;
  uint32_t seed = 10;
  for (size_t size : {size_t{4095}, size_t{4096}, size_t{4097}, size_t{65536}, size_t{300001}, size_t{1 << 20}})
    ok = ok && PutFile(m.File("data" + std::to_string(size) + ".bin"), Pattern(size, seed++));
  return ok;
}

// A big file written into the gaps between kept fillers.
bool FillFragmented(const ntfstest::NtfsMount& m) {
  const int64_t free = ntfstest::FillAndPunchHoles(m.File("fill"), 32768);
  return free > 0 && PutFile(m.File("big.bin"), Pattern(static_cast<size_t>(free * 3 / 4), 7));
}

bool FillSparse(const ntfstest::NtfsMount& m) {
  return PutSparse(m.File("holes.bin"), 3 << 20, {{0, 5000}, {1 << 20, 10000}, {(2 << 20) + 123, 777}}, 20) &&
         PutSparse(m.File("tail.bin"), 2 << 20, {{0, 4096}}, 30) && PutSparse(m.File("allhole.bin"), 1 << 20, {}, 40);
}

bool FillCompressed(const ntfstest::NtfsMount& m) {
  std::vector<uint8_t> mixed = ntfstest::TextBytes(70000, 8), noise = Pattern(70000, 9);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  return ntfstest::MakeCompressedFolder(m.File("packed")) &&
         PutFile(m.File("packed/text.txt"), ntfstest::TextBytes(200000, 1)) &&
         PutFile(m.File("packed/short.txt"), ntfstest::TextBytes(5000, 2)) &&
         // Does not compress: stored as it is within compressed units.
         PutFile(m.File("packed/noise.bin"), Pattern(150000, 3)) && PutFile(m.File("packed/mixed.bin"), mixed) &&
         PutSparse(m.File("packed/gappy.bin"), 400000, {{0, 70000}, {300000, 1000}}, 4) &&
         PutFile(m.File("plain.txt"), ntfstest::TextBytes(50000, 5));
}

bool FillManyFiles(const ntfstest::NtfsMount& m) {
  bool ok = MakeFolders(m.File("many"));
  for (int i = 0; i < 3000 && ok; ++i)
    ok = PutFile(m.File("many/file" + std::to_string(i) + ".txt"),
                 Pattern(static_cast<size_t>(i % 7 == 0 ? 5000 : 20 + i % 50), i));
  return ok;
}

bool SetDosName(const std::string& path, const std::string& dosName) {
  return ntfstest::SetNtfsXattr(path, "system.ntfs_dos_name", dosName.data(), dosName.size());
}

bool FillNamespaces(const ntfstest::NtfsMount& m) {
  return PutFile(m.File("A Long File Name.text"), Pattern(1000, 1)) &&
         SetDosName(m.File("A Long File Name.text"), "ALONGF~1.TEX") && MakeFolders(m.File("Long Folder Name")) &&
         SetDosName(m.File("Long Folder Name"), "LONGFO~1") &&
         PutFile(m.File("Long Folder Name/inside.bin"), Pattern(9000, 2)) &&
         // POSIX names: case differs only, and characters beyond ASCII.
         PutFile(m.File("lower.txt"), Pattern(100, 3)) && PutFile(m.File("LOWER.TXT"), Pattern(200, 4)) &&
         PutFile(m.File("Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC.txt"), Pattern(300, 5));
}

bool FillNested(const ntfstest::NtfsMount& m) {
  std::string path = m.File("nest");
  bool ok = MakeFolders(m.File("empty folder"));
  for (int level = 0; level < 12 && ok; ++level) {
    path += "/level" + std::to_string(level);
    ok = MakeFolders(path) && PutFile(path + "/here.bin", Pattern(static_cast<size_t>(1000 * level + 5), level));
  }
  return ok;
}

bool FillMixed(const ntfstest::NtfsMount& m) {
  return FillResident(m) && FillNonResident(m) && MakeFolders(m.File("sub/deeper")) &&
         PutFile(m.File("sub/deeper/x.bin"), Pattern(200000, 9));
}

struct OracleCase {
  const char* name;
  int clusterSize;
  int sizeMiB;
  std::function<bool(const ntfstest::NtfsMount&)> fill;
  // A file that must be compressed on the volume (istat says so), to prove
  // the case holds what it is named for.
  const char* compressedFile = nullptr;
};

void PrintTo(const OracleCase& c, std::ostream* os) { *os << c.name; }

std::vector<OracleCase> Cases() {
  return {
      {"Resident512", 512, 4, FillResident},
      {"Mixed512", 512, 8, FillMixed},
      {"NonResident4096", 4096, 8, FillNonResident},
      {"Fragmented4096", 4096, 8, FillFragmented},
      {"Fragmented512", 512, 4, FillFragmented},
      {"Sparse4096", 4096, 8, FillSparse},
      {"CompressedFolder4096", 4096, 8, FillCompressed, "packed/text.txt"},
      {"CompressedFolder512", 512, 4, FillCompressed, "packed/text.txt"},
      {"ThreeThousandFiles4096", 4096, 16, FillManyFiles},
      {"Namespaces4096", 4096, 4, FillNamespaces},
      {"NestedFolders4096", 4096, 4, FillNested},
      {"Mixed65536", 65536, 16, FillMixed},
      {"Fragmented65536", 65536, 16, FillFragmented},
  };
}

// The live files and folders of "fls -r -p -l -u" outside the system files
// (names beginning with "$") and named streams: cleaned path -> entry. The
// kind is the one the record gives (after the slash): the index entry's
// kind may be unknown ("-/r").
std::map<std::string, ntfstest::TskEntry> LiveEntries(const std::string& image) {
  std::string out;
  EXPECT_EQ(testsupport::Run({"fls", "-r", "-p", "-l", "-u", image}, &out), 0);
  std::map<std::string, ntfstest::TskEntry> entries;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    // "r/r 64-128-2:", path, four times, size, uid, gid
    if (fields.size() < 7 || fields[0].size() < 6 || fields[0][1] != '/') continue;
    const std::string& path = fields[1];
    if (path[0] == '$' || path.find("/$") != std::string::npos || path.find(':') != std::string::npos) continue;
    ntfstest::TskEntry e;
    e.folder = fields[0][2] == 'd';
    e.inode = fields[0].substr(4, fields[0].size() - 5);
    e.size = e.folder ? 0 : std::stoll(fields[6]);
    entries[ntfstest::CleanedPath(path)] = e;
  }
  return entries;
}

// The images, each made once for the whole test program.
class NtfsOracle : public ::testing::TestWithParam<OracleCase> {
 protected:
  void SetUp() override {
    if (!ntfstest::HaveSleuthKit()) GTEST_SKIP() << "The Sleuth Kit is not installed";
  }
  static void TearDownTestSuite() { volumes_.clear(); }
  // The case's volume, made on first use; nullptr after a skip.
  const ntfstest::NtfsVolume* Volume() {
    const OracleCase& c = GetParam();
    auto& volume = volumes_[c.name];
    if (!volume) volume = std::make_unique<ntfstest::NtfsVolume>(c.sizeMiB, c.clusterSize, c.fill);
    if (!volume->Ok()) {
      if (volume->Why() == "filling the volume failed") ADD_FAILURE() << volume->Why();
      return nullptr;
    }
    return volume.get();
  }

  static std::map<std::string, std::unique_ptr<ntfstest::NtfsVolume>> volumes_;
};

std::map<std::string, std::unique_ptr<ntfstest::NtfsVolume>> NtfsOracle::volumes_;

TEST_P(NtfsOracle, ListsWhatFlsLists) {
  const ntfstest::NtfsVolume* volume = Volume();
  if (!volume) GTEST_SKIP() << "no volume";
  const auto theirs = LiveEntries(volume->Image());
  ntfstest::MountedImage m = ntfstest::MountImage(volume->Image());
  ASSERT_TRUE(m.mounted);
  TFolderSwitchesKeeper keep;
  DirReadIncludeDeleted = false;
  DirReadOnlyDeleted = false;
  std::map<std::string, ntfstest::ListedItem> ours;
  for (const ntfstest::ListedItem& l : ntfstest::ListNtfsTree(*m.drive))
    EXPECT_TRUE(ours.emplace(ntfstest::CleanedPath(l.path), l).second) << l.path << " is listed twice";
  ASSERT_FALSE(theirs.empty());
  for (const auto& [path, e] : theirs) {
    const auto found = ours.find(path);
    if (found == ours.end()) {
      ADD_FAILURE() << path << " is not listed";
      continue;
    }
    EXPECT_EQ(found->second.folder, e.folder) << path;
    if (!e.folder) {
      EXPECT_EQ(found->second.size, e.size) << path;
    }
  }
  for (const auto& [path, l] : ours) EXPECT_TRUE(theirs.count(path)) << path << " is listed but fls does not know it";
}

// rprobe list prints path, kind, size, deleted, lost, condition, the MFT
// entry and the time of each item.
TEST_P(NtfsOracle, RprobeListsWhatFlsLists) {
  const ntfstest::NtfsVolume* volume = Volume();
  if (!volume) GTEST_SKIP() << "no volume";
  const auto theirs = LiveEntries(volume->Image());
  std::string out;
  ASSERT_EQ(testsupport::Run({testsupport::RprobeTool(), "list", volume->Image()}, &out), 0);
  std::istringstream lines(out);
  size_t listed = 0;
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 8u) << line;
    const auto found = theirs.find(fields[0]);
    if (found == theirs.end()) {
      ADD_FAILURE() << fields[0] << " is listed but fls does not know it";
      continue;
    }
    ++listed;
    EXPECT_EQ(fields[1], found->second.folder ? "folder" : "file") << line;
    EXPECT_EQ(std::stoll(fields[2]), found->second.size) << line;
    EXPECT_EQ(fields[3] + fields[4], "00") << line;
    EXPECT_EQ(fields[6], found->second.inode.substr(0, found->second.inode.find('-'))) << line;
  }
  EXPECT_EQ(listed, theirs.size());
}

TEST_P(NtfsOracle, SavesWhatIcatReads) {
  const ntfstest::NtfsVolume* volume = Volume();
  if (!volume) GTEST_SKIP() << "no volume";
  const std::string& image = volume->Image();
  const auto files = LiveEntries(image);
  const OracleCase& c = GetParam();
  if (c.compressedFile) {
    ASSERT_TRUE(files.count(c.compressedFile));
    std::string stat;
    ASSERT_EQ(testsupport::Run({"istat", image, files.at(c.compressedFile).inode}, &stat), 0);
    ASSERT_NE(stat.find("Compressed"), std::string::npos) << "the fixture holds no compressed file:\n" << stat;
  }
  testsupport::TempDir saved;
  std::string report;
  EXPECT_EQ(testsupport::Run({testsupport::RprobeTool(), "save", image, saved.Path()}, &report), 0) << report;
  // Every file of the small cases; a hundred spread over the big ones (each
  // icat reads the volume's MFT anew).
  const size_t step = std::max<size_t>(1, files.size() / 100);
  size_t index = 0, compared = 0;
  for (const auto& [path, e] : files) {
    if (e.folder || index++ % step != 0) continue;
    const std::vector<uint8_t> theirs = ntfstest::TskBytes(image, e.inode);
    const std::vector<uint8_t> ours = testsupport::ReadFileBytes(saved.File(path));
    EXPECT_EQ(ours.size(), theirs.size()) << path;
    EXPECT_TRUE(ours == theirs) << path << " differs from icat's";
    ++compared;
  }
  EXPECT_GT(compared, 0u);
}

INSTANTIATE_TEST_SUITE_P(Volumes, NtfsOracle, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<OracleCase>& info) { return std::string(info.param.name); });

}  // namespace
