// Damaged volumes whose chains or folders loop: a file whose cluster chain
// comes back to a cluster it passed (in both FAT copies or in the first
// only), and sibling folder records that share a folder, level after level,
// so the paths double with every level. Each is read in the engine (reads,
// saves, walks and the find search) and through rprobe, whose output is cut
// at 1 MiB and whose run is cut at 30 seconds, since such volumes once
// listed and saved without end.
#include <gtest/gtest.h>

#include <sstream>

#include "core/mainsurface.h"
#include "core/statusdlg.h"
#include "engine/model/findsearch.h"
#include "engine/model/savechain.h"
#include "engine/model/savecontext.h"
#include "engine/model/saveenvironment.h"
#include "fatfixture.h"

using namespace fattest;

namespace {

const std::string kProbe = testsupport::RprobeTool();

// Runs rprobe with args, its output going to outFile (at most 1 MiB for it
// and for each file it saves) and its run limited in time; the exit status.
int RunProbe(const std::string& outFile, std::vector<std::string> args) {
  std::vector<std::string> argv = {
      "sh", "-c", "ulimit -f 2048; out=\"$1\"; shift; exec timeout 30 \"$@\" > \"$out\"", "sh", outFile, kProbe};
  argv.insert(argv.end(), args.begin(), args.end());
  return testsupport::Run(argv);
}

// The lines of a text file, each split at its tabs.
std::vector<std::vector<std::string>> TabLines(const std::string& path) {
  const auto bytes = testsupport::ReadFileBytes(path);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::vector<std::vector<std::string>> lines;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    lines.push_back(fields);
  }
  return lines;
}

// The file at path in the listing; nullptr when it is not listed.
TFATFile* FindFile(const std::vector<Listed>& listed, const std::string& path) {
  for (const Listed& l : listed)
    if (l.path == path && !l.folder) return static_cast<TFATFile*>(l.item);
  return nullptr;
}

// The byte offset of FAT copy index (0-based) in a FAT12/16 image.
size_t FatOffset(const std::vector<uint8_t>& image, int index) {
  return 512u * Get16(image, 14) + 512u * index * Get16(image, 22);
}

struct LoopCase {
  const char* name;
  bool loopInFirstFAT;
  bool loopInSecondFAT;
  // The chain of the other copy is sound, so the save follows it.
  bool saved;
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class FatLoopedChain : public ::testing::TestWithParam<LoopCase> {
 protected:
  void SetUp() override {
    if (!HaveFatTools()) GTEST_SKIP() << "dosfstools or mtools missing";
    image_ = dir_.File("v.img");
    ASSERT_TRUE(MakeFat(image_, 20000, {"-F", "16", "-s", "1"}));  // 512-byte clusters
    ASSERT_TRUE(PutFile(dir_, image_, "::/DATA.BIN", kSize, 7));
  }
  static constexpr size_t kSize = 5000;  // 10 clusters
  testsupport::TempDir dir_;
  std::string image_;
};

TEST_P(FatLoopedChain, IsRatedBrokenAndNeverSavedWithRepeatedBytes) {
  const LoopCase& c = GetParam();
  auto bytes = testsupport::ReadFileBytes(image_);
  const size_t at = FindRecord(bytes, "DATA    BIN");
  ASSERT_NE(at, std::string::npos);
  const uint16_t first = Get16(bytes, at + 26);
  // The fifth cluster leads back to the second: 5 clusters, then the loop.
  for (int copy = 0; copy < 2; ++copy)
    if (copy == 0 ? c.loopInFirstFAT : c.loopInSecondFAT)
      Put16(bytes, FatOffset(bytes, copy) + 2u * (first + 4), static_cast<uint16_t>(first + 1));
  testsupport::WriteFileBytes(image_, bytes);
  const auto original = Pattern(kSize, 7);

  MountedImage m = MountBytes(bytes);
  ASSERT_TRUE(m.mounted);
  const auto listed = ListTree(*m.drive);
  TFATFile* file = FindFile(listed, "DATA.BIN");
  ASSERT_NE(file, nullptr);
  file->UpdateCondition();
  EXPECT_EQ(file->Condition, c.saved ? icGood : icPoor);

  // Through the looped copy the data ends before the repeated cluster, and a
  // seek behind it fails.
  TFATFilePosition pos = file->StartPosition(file->Cluster);
  std::vector<uint8_t> buffer(kSize);
  uint32_t read = 0;
  EXPECT_TRUE(file->ReadAt(pos, kSize, read, 1, buffer.data()));
  EXPECT_EQ(read, 5u * 512);
  buffer.resize(read);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), original.begin()));
  TFATFilePosition seek = file->StartPosition(file->Cluster);
  EXPECT_FALSE(file->SetPosition(seek, 3000, 1));
  EXPECT_TRUE(file->SetPosition(seek, 2000, 1));

  testsupport::TempDir out;
  SaveContext.FATNo = 0;
  EXPECT_EQ(ChooseSaveFATCopy(*file), c.saved);
  EXPECT_EQ(file->SaveTo(out.Path() + "/"), c.saved);
  if (c.saved) {
    EXPECT_EQ(testsupport::ReadFileBytes(out.File("DATA.BIN")), original);
  }
  SaveContext.FATNo = 0;

  ASSERT_EQ(RunProbe(dir_.File("list.txt"), {"list", image_}), 0);
  const auto lines = TabLines(dir_.File("list.txt"));
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].size(), 8u);
  EXPECT_EQ(lines[0][5], c.saved ? "good" : "poor");

  const std::string dest = dir_.File("dest");
  ASSERT_EQ(testsupport::Run({"mkdir", dest}), 0);
  EXPECT_EQ(RunProbe(dir_.File("save.txt"), {"save", image_, dest}), c.saved ? 0 : 1);
  const auto saves = TabLines(dir_.File("save.txt"));
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0], (std::vector<std::string>{"DATA.BIN", c.saved ? "saved" : "failed"}));
  if (c.saved) {
    EXPECT_EQ(testsupport::ReadFileBytes(dest + "/DATA.BIN"), original);
  }
}

INSTANTIATE_TEST_SUITE_P(Copies, FatLoopedChain,
                         ::testing::Values(LoopCase{"InBothFATs", true, true, false},
                                           LoopCase{"InTheFirstFATOnly", true, false, true}),
                         [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

// The main window while a walk or save runs: after kBudget message pumps it
// cancels the save, so a walk without end still ends.
class BudgetSurface : public TMainFormSurface {
 public:
  static constexpr int kBudget = 20000;
  void ProcessMessages() override {
    if (++pumps >= kBudget) StatusDialog.Cancel = true;
  }
  int MapIconIndex(int index) override { return index; }
  void SetEnabled(bool) override {}
  bool Enabled() const override { return true; }
  int pumps = 0;
};

// kLevels nested folders D1/D2/..., each level with a sibling Ei whose record
// points at Di's cluster, and a file in the deepest folder: 2^kLevels paths
// lead to it, kLevels * 2 folder records and one file record exist.
class FatSharedFolders : public ::testing::Test {
 protected:
  static constexpr int kLevels = 40;
  void SetUp() override {
    if (!HaveFatTools()) GTEST_SKIP() << "dosfstools or mtools missing";
    image_ = dir_.File("v.img");
    ASSERT_TRUE(MakeFat(image_, 4000, {"-F", "16", "-s", "1"}));
    std::vector<std::string> folders;
    std::string parent = "::";
    for (int i = 1; i <= kLevels; ++i) {
      folders.push_back(parent + "/D" + std::to_string(i));
      folders.push_back(parent + "/E" + std::to_string(i));
      parent += "/D" + std::to_string(i);
    }
    ASSERT_EQ(Mtools("mmd", image_, folders), 0);
    deepest_ = parent.substr(3) + "/F.TXT";
    ASSERT_TRUE(PutFile(dir_, image_, parent + "/F.TXT", 100, 3));
    auto bytes = testsupport::ReadFileBytes(image_);
    for (int i = 1; i <= kLevels; ++i) {
      const auto name = [i](char letter) {
        std::string n = letter + std::to_string(i);
        return n + std::string(11 - n.size(), ' ');
      };
      const size_t d = FindRecord(bytes, name('D')), e = FindRecord(bytes, name('E'));
      ASSERT_NE(d, std::string::npos);
      ASSERT_NE(e, std::string::npos);
      Put16(bytes, e + 26, Get16(bytes, d + 26));
    }
    testsupport::WriteFileBytes(image_, bytes);
    m_ = MountBytes(bytes);
    ASSERT_TRUE(m_.mounted);
  }
  void TearDown() override {
    MainForm = nullptr;
    StatusDialog.Cancel = false;
    SaveContext = TSaveContext();
    ResetSaveEnvironment();
  }
  testsupport::TempDir dir_;
  std::string image_;
  std::string deepest_;
  MountedImage m_;
};

TEST_F(FatSharedFolders, WalksListEachSharedFolderOnce) {
  ForEachRecursive = true;
  DirReadIncludeDeleted = false;
  DirReadOnlyDeleted = false;
  std::map<std::string, int> seen;
  const bool finished = m_.drive->RootDir->ForEachChild(
      [&seen](TCustomItem* item, void*) {
        ++seen[Utf16ToUtf8(item->GetPath(nullptr) + u"/" + item->GetName())];
        return seen.size() < 100000;
      },
      nullptr);
  ForEachRecursive = false;
  ASSERT_TRUE(finished);
  EXPECT_EQ(seen.size(), 2u * kLevels + 1);
  for (const auto& [path, count] : seen) EXPECT_EQ(count, 1) << path;

  // A second walk over the same records finds the same items.
  const auto listed = ListTree(*m_.drive);
  EXPECT_EQ(listed.size(), 2u * kLevels + 1);
  EXPECT_NE(FindFile(listed, deepest_), nullptr);
}

TEST_F(FatSharedFolders, RecursiveSaveWritesTheFileOnce) {
  BudgetSurface surface;
  MainForm = &surface;
  SaveEnvironment().FreeSpace = [](const std::string&) { return int64_t{1} << 40; };
  SaveContext.StatusDialog = &StatusDialog;
  SaveContext.Recursive = true;
  testsupport::TempDir out;
  EXPECT_EQ(m_.drive->SaveDirectory(m_.drive->RootDir.get(), out.Path()), 1);
  EXPECT_LT(surface.pumps, BudgetSurface::kBudget);
  std::string files;
  testsupport::Run({"find", out.Path(), "-type", "f"}, &files);
  EXPECT_EQ(std::count(files.begin(), files.end(), '\n'), 1) << files.substr(0, 2000);
}

// Counts the items the find search tests and stops it after kBudget.
class CountingFindProgress : public TFindProgress {
 public:
  static constexpr int kBudget = 100000;
  void ShowScanning(const std::u16string&) override { ++scanned; }
  void AddHit(const std::u16string&) override { ++hits; }
  void ProcessMessages() override {}
  bool Cancelled() const override { return scanned >= kBudget; }
  int scanned = 0;
  int hits = 0;
};

TEST_F(FatSharedFolders, FindSearchTestsEachSharedFolderOnce) {
  DirReadIncludeDeleted = true;
  DirReadOnlyDeleted = true;
  ASSERT_TRUE(m_.drive->DeletedDir->TryReadChildren());
  DirReadIncludeDeleted = false;
  ASSERT_TRUE(m_.drive->RootDir->TryReadChildren());
  TFindCriteria criteria;
  criteria.mask = u"F.TXT";
  const TFindFilter filter(criteria);
  CountingFindProgress progress;
  TFindSearch(filter, progress).Run(*m_.drive, {.deleted = true, .root = true, .lost = false});
  EXPECT_LT(progress.scanned, CountingFindProgress::kBudget);
  EXPECT_EQ(progress.hits, 1);
  EXPECT_EQ(m_.drive->SearchedDir->ChildCount(), 1u);
}

TEST_F(FatSharedFolders, RprobeListsAndSavesABoundedTree) {
  ASSERT_EQ(RunProbe(dir_.File("list.txt"), {"list", image_}), 0);
  const auto lines = TabLines(dir_.File("list.txt"));
  EXPECT_EQ(lines.size(), 2u * kLevels + 1);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return l[0] == deepest_; }), 1);

  const std::string dest = dir_.File("dest");
  ASSERT_EQ(testsupport::Run({"mkdir", dest}), 0);
  EXPECT_EQ(RunProbe(dir_.File("save.txt"), {"save", image_, dest, "--all"}), 0);
  EXPECT_EQ(TabLines(dir_.File("save.txt")), (std::vector<std::vector<std::string>>{{deepest_, "saved"}}));
  std::string files;
  testsupport::Run({"find", dest, "-type", "f"}, &files);
  EXPECT_EQ(files, dest + "/" + deepest_ + "\n");
}

}  // namespace
