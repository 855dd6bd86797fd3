// NTFS volumes made here by mkntfs and filled through an ntfs-3g mount,
// read by the drive and by rprobe and compared with The Sleuth Kit: every
// live file and folder fls lists (the system files aside) is listed by the
// drive with the same size, and every live file rprobe saves holds the
// bytes icat gives.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/textconv.h"
#include "engine/model/customdirectory.h"
#include "engine/model/customfile.h"
#include "engine/model/folderswitches.h"
#include "engine/model/modelflags.h"
#include "engine/model/modelswitches.h"
#include "tests/engine/ntfs/ntfsfixture.h"

namespace {

using ntfstest::NtfsMount;

const std::string kTool = std::string(TEST_BIN_DIR) + "/rprobe";

// ---------------------------------------------------------------------------
// Filling a mounted volume.

bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  out.close();
  return static_cast<bool>(out);
}

bool MakeFolder(const std::string& path) { return std::filesystem::create_directories(path); }

// Text that compresses well, with a few random stretches.
std::vector<uint8_t> Compressible(size_t size, uint32_t seed) {
  std::vector<uint8_t> data(size);
  const std::string line = "line of text that repeats " + std::to_string(seed) + "\n";
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(line[i % line.size()]);
  const std::vector<uint8_t> noise = ntfstest::Pattern(size / 8, seed);
  for (size_t i = 0; i < noise.size(); ++i) data[(i / 512) * 8192 % size + i % 512] = noise[i];
  return data;
}

// Writes data at the given offsets of a new file whose size is size; the
// rest stays holes.
bool WriteSparse(const std::string& path, int64_t size, const std::vector<std::pair<int64_t, size_t>>& pieces,
                 uint32_t seed) {
  std::fstream out(path, std::ios::binary | std::ios::out | std::ios::trunc);
  for (const auto& [at, length] : pieces) {
    const std::vector<uint8_t> data = ntfstest::Pattern(length, seed++);
    out.seekp(at);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(length));
  }
  out.close();
  return static_cast<bool>(out) && ::truncate(path.c_str(), size) == 0;
}

bool SetXattr(const std::string& path, const char* name, const void* value, size_t size) {
  return ::setxattr(path.c_str(), name, value, size, 0) == 0;
}

// Gives the file a DOS name besides its long name.
bool SetDosName(const std::string& path, const std::string& dosName) {
  return SetXattr(path, "system.ntfs_dos_name", dosName.data(), dosName.size());
}

// Marks a folder compressed: what is created in it afterwards is compressed.
bool MarkCompressed(const std::string& folder) {
  const uint8_t attributes[4] = {0x00, 0x00, 0x08, 0x10};  // compressed folder, big-endian
  return SetXattr(folder, "system.ntfs_attrib_be", attributes, sizeof attributes);
}

int64_t FreeBytes(const std::string& mountPoint) {
  struct statvfs st {};
  if (statvfs(mountPoint.c_str(), &st) != 0) return 0;
  return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

void FillResident(const NtfsMount& m) {
  ASSERT_TRUE(WriteFile(m.File("tiny.txt"), ntfstest::Pattern(10, 1)));
  ASSERT_TRUE(WriteFile(m.File("empty.txt"), {}));
  ASSERT_TRUE(WriteFile(m.File("small.bin"), ntfstest::Pattern(600, 2)));
  ASSERT_TRUE(MakeFolder(m.File("inner")));
  ASSERT_TRUE(WriteFile(m.File("inner/note.txt"), ntfstest::Pattern(300, 3)));
  // Just above what a record holds.
  ASSERT_TRUE(WriteFile(m.File("inner/outside.bin"), ntfstest::Pattern(1100, 4)));
}

void FillNonResident(const NtfsMount& m) {
  uint32_t seed = 10;
  for (size_t size : {size_t{4095}, size_t{4096}, size_t{4097}, size_t{65536}, size_t{300001}, size_t{1 << 20}})
    ASSERT_TRUE(WriteFile(m.File("data" + std::to_string(size) + ".bin"), ntfstest::Pattern(size, seed++)));
}

// Fills the volume with files, deletes every other one and writes a big file
// into the gaps.
void FillFragmented(const NtfsMount& m) {
  ASSERT_TRUE(MakeFolder(m.File("fill")));
  constexpr size_t kPiece = 32768;
  int count = 0;
  while (FreeBytes(m.Point()) > static_cast<int64_t>(4 * kPiece) && count < 10000) {
    ASSERT_TRUE(WriteFile(m.File("fill/f" + std::to_string(count)), ntfstest::Pattern(kPiece, 100 + count)));
    ++count;
  }
  ASSERT_GT(count, 20);
  for (int i = 0; i < count; i += 2) ASSERT_EQ(::unlink(m.File("fill/f" + std::to_string(i)).c_str()), 0);
  const int64_t big = FreeBytes(m.Point()) * 3 / 4;
  ASSERT_TRUE(WriteFile(m.File("big.bin"), ntfstest::Pattern(static_cast<size_t>(big), 7)));
}

void FillSparse(const NtfsMount& m) {
  ASSERT_TRUE(WriteSparse(m.File("holes.bin"), 3 << 20, {{0, 5000}, {1 << 20, 10000}, {(2 << 20) + 123, 777}}, 20));
  ASSERT_TRUE(WriteSparse(m.File("tail.bin"), 2 << 20, {{0, 4096}}, 30));
  ASSERT_TRUE(WriteSparse(m.File("allhole.bin"), 1 << 20, {}, 40));
}

void FillCompressed(const NtfsMount& m) {
  ASSERT_TRUE(MakeFolder(m.File("packed")));
  ASSERT_TRUE(MarkCompressed(m.File("packed")));
  ASSERT_TRUE(WriteFile(m.File("packed/text.txt"), Compressible(200000, 1)));
  ASSERT_TRUE(WriteFile(m.File("packed/short.txt"), Compressible(5000, 2)));
  // Does not compress: stored as it is within compressed units.
  ASSERT_TRUE(WriteFile(m.File("packed/noise.bin"), ntfstest::Pattern(150000, 3)));
  ASSERT_TRUE(WriteSparse(m.File("packed/gappy.bin"), 400000, {{0, 70000}, {300000, 1000}}, 4));
  ASSERT_TRUE(WriteFile(m.File("plain.txt"), Compressible(50000, 5)));
}

void FillManyFiles(const NtfsMount& m) {
  ASSERT_TRUE(MakeFolder(m.File("many")));
  for (int i = 0; i < 3000; ++i)
    ASSERT_TRUE(WriteFile(m.File("many/file" + std::to_string(i) + ".txt"),
                          ntfstest::Pattern(static_cast<size_t>(i % 7 == 0 ? 5000 : 20 + i % 50), i)));
}

void FillNamespaces(const NtfsMount& m) {
  ASSERT_TRUE(WriteFile(m.File("A Long File Name.text"), ntfstest::Pattern(1000, 1)));
  ASSERT_TRUE(SetDosName(m.File("A Long File Name.text"), "ALONGF~1.TEX"));
  ASSERT_TRUE(MakeFolder(m.File("Long Folder Name")));
  ASSERT_TRUE(SetDosName(m.File("Long Folder Name"), "LONGFO~1"));
  ASSERT_TRUE(WriteFile(m.File("Long Folder Name/inside.bin"), ntfstest::Pattern(9000, 2)));
  // POSIX names: case differs only, and characters beyond ASCII.
  ASSERT_TRUE(WriteFile(m.File("lower.txt"), ntfstest::Pattern(100, 3)));
  ASSERT_TRUE(WriteFile(m.File("LOWER.TXT"), ntfstest::Pattern(200, 4)));
  ASSERT_TRUE(WriteFile(m.File("Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC.txt"), ntfstest::Pattern(300, 5)));
}

void FillNested(const NtfsMount& m) {
  std::string path = m.Point();
  for (int level = 0; level < 12; ++level) {
    path += "/level" + std::to_string(level);
    ASSERT_TRUE(MakeFolder(path));
    ASSERT_TRUE(WriteFile(path + "/here.bin", ntfstest::Pattern(static_cast<size_t>(1000 * level + 5), level)));
  }
  ASSERT_TRUE(MakeFolder(m.File("empty folder")));
}

void FillMixed(const NtfsMount& m) {
  FillResident(m);
  FillNonResident(m);
  ASSERT_TRUE(MakeFolder(m.File("sub/deeper")));
  ASSERT_TRUE(WriteFile(m.File("sub/deeper/x.bin"), ntfstest::Pattern(200000, 9)));
}

struct OracleCase {
  const char* name;
  int clusterSize;
  int sizeMiB;
  std::function<void(const NtfsMount&)> fill;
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

// ---------------------------------------------------------------------------
// The two views of a volume.

struct Entry {
  bool folder = false;
  int64_t size = 0;
  uint64_t inode = 0;
};

// fls -r -p -l -u: the live files and folders with their sizes, by path;
// system files ($ names), named streams and orphans left out.
std::map<std::string, Entry> SleuthKitListing(const std::string& image) {
  std::map<std::string, Entry> out;
  std::string text;
  EXPECT_EQ(testsupport::Run({"fls", "-r", "-p", "-l", "-u", image}, &text), 0);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    if (fields.size() < 7) continue;
    const std::string& kind = fields[0];  // "r/r 64-128-2:"
    const std::string& path = fields[1];
    const bool system = path[0] == '$' || path.find("/$") != std::string::npos;
    if (system || path.find(':') != std::string::npos) continue;
    Entry e;
    e.folder = kind.size() > 2 && kind[2] == 'd';
    e.size = std::stoll(fields[6]);
    e.inode = std::stoull(kind.substr(4));
    out[path] = e;
  }
  return out;
}

void CollectListing(TCustomDirectory& folder, const std::string& prefix, int depth,
                    std::map<std::string, Entry>& out) {
  if (depth > kMaxDirDepth || !folder.TryReadChildren()) return;
  for (size_t i = 0; i < folder.ChildCount(); ++i) {
    TCustomItem* child = folder.Child(i);
    const std::string path = prefix + Utf16ToUtf8(child->GetName());
    Entry e;
    if (TCustomDirectory* sub = child->AsDirectory()) {
      e.folder = true;
      CollectListing(*sub, path + "/", depth + 1, out);
    } else if (const TCustomFile* file = child->AsFile()) {
      e.size = file->Size;
    }
    EXPECT_TRUE(out.emplace(path, e).second) << path << " is listed twice";
  }
}

// The drive's listing of the live items below the volume's root.
std::map<std::string, Entry> DriveListing(const std::string& image) {
  std::map<std::string, Entry> out;
  TFolderSwitchesKeeper keep;
  DirReadIncludeDeleted = false;
  DirReadOnlyDeleted = false;
  ntfstest::MountedImage m = ntfstest::MountImage(image);
  EXPECT_TRUE(m.mounted);
  if (!m.mounted || !m.drive->RootDir) return out;
  CollectListing(*m.drive->RootDir, "", 0, out);
  return out;
}

// The images, each made once for the whole test program.
class NtfsOracle : public ::testing::TestWithParam<OracleCase> {
 protected:
  static void SetUpTestSuite() { dir_ = new testsupport::TempDir; }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
    images_.clear();
  }
  void SetUp() override {
    if (!ntfstest::HaveNtfsTools() || !ntfstest::HaveSleuthKit()) GTEST_SKIP() << "ntfs-3g or The Sleuth Kit missing";
  }
  // The case's image, made on first use; empty (after a skip or a failure)
  // when it cannot be made.
  std::string Image() {
    const OracleCase& c = GetParam();
    auto found = images_.find(c.name);
    if (found != images_.end()) return found->second;
    const std::string image = dir_->File(std::string(c.name) + ".img");
    images_[c.name] = "";
    if (!ntfstest::MakeNtfs(image, c.sizeMiB, c.clusterSize)) {
      ADD_FAILURE() << "mkntfs failed";
      return "";
    }
    NtfsMount mount(image, dir_->File(std::string(c.name) + ".mnt"));
    if (!mount.Mounted()) return "";
    c.fill(mount);
    if (HasFailure() || !mount.Unmount()) return "";
    images_[c.name] = image;
    return image;
  }
  static std::string Saved() { return dir_->File(std::string(GetParam().name) + ".saved"); }

  static testsupport::TempDir* dir_;
  static std::map<std::string, std::string> images_;
};

testsupport::TempDir* NtfsOracle::dir_ = nullptr;
std::map<std::string, std::string> NtfsOracle::images_;

TEST_P(NtfsOracle, ListsWhatFlsLists) {
  const std::string image = Image();
  if (image.empty()) {
    if (!HasFailure()) GTEST_SKIP() << "the ntfs-3g mount failed";
    return;
  }
  const std::map<std::string, Entry> theirs = SleuthKitListing(image);
  const std::map<std::string, Entry> ours = DriveListing(image);
  ASSERT_FALSE(theirs.empty());
  for (const auto& [path, e] : theirs) {
    const auto found = ours.find(path);
    if (found == ours.end()) {
      ADD_FAILURE() << path << " is not listed";
      continue;
    }
    EXPECT_EQ(found->second.folder, e.folder) << path;
    if (!e.folder) EXPECT_EQ(found->second.size, e.size) << path;
  }
  for (const auto& [path, e] : ours) EXPECT_TRUE(theirs.count(path)) << path << " is listed but fls does not know it";
}

TEST_P(NtfsOracle, SavesWhatIcatReads) {
  const std::string image = Image();
  if (image.empty()) {
    if (!HasFailure()) GTEST_SKIP() << "the ntfs-3g mount failed";
    return;
  }
  const OracleCase& c = GetParam();
  if (c.compressedFile) {
    const std::map<std::string, Entry> listing = SleuthKitListing(image);
    ASSERT_TRUE(listing.count(c.compressedFile));
    std::string stat;
    ASSERT_EQ(testsupport::Run({"istat", image, std::to_string(listing.at(c.compressedFile).inode)}, &stat), 0);
    ASSERT_NE(stat.find("Compressed"), std::string::npos) << "the fixture holds no compressed file:\n" << stat;
  }
  const std::string saved = Saved();
  std::filesystem::create_directory(saved);
  std::string report;
  EXPECT_EQ(testsupport::Run({kTool, "save", image, saved}, &report), 0) << report;
  const std::map<std::string, Entry> files = SleuthKitListing(image);
  // Every file of small cases; some hundreds spread over the big ones.
  const size_t step = std::max<size_t>(1, files.size() / 300);
  size_t index = 0, compared = 0;
  for (const auto& [path, e] : files) {
    if (e.folder || index++ % step != 0) continue;
    std::string theirs;
    ASSERT_EQ(testsupport::Run({"icat", image, std::to_string(e.inode)}, &theirs), 0) << path;
    const std::vector<uint8_t> ours = testsupport::ReadFileBytes(saved + "/" + path);
    EXPECT_EQ(ours.size(), theirs.size()) << path;
    EXPECT_TRUE(ours.size() == theirs.size() && std::memcmp(ours.data(), theirs.data(), ours.size()) == 0)
        << path << " differs from icat's";
    ++compared;
  }
  EXPECT_GT(compared, 0u);
}

INSTANTIATE_TEST_SUITE_P(Volumes, NtfsOracle, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<OracleCase>& info) { return std::string(info.param.name); });

}  // namespace
