// The lost-data search of NTFS drives over a volume made by mkntfs whose
// free clusters hold MFT records copied from a second volume: a folder and
// three of its files, one record at the start of a free stretch, one in
// the middle of a cluster, one in the middle of a 128-cluster block, one
// in the next block. A live file of the volume holds a copy of a record in
// its fourth cluster, which must never be reported.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/hashtables64.h"
#include "core/statusdlg.h"
#include "core/textconv.h"
#include "engine/devices/deviceoptions.h"
#include "engine/model/lostdataoptions.h"
#include "engine/model/modelswitches.h"
#include "engine/ntfs/ntfsdirectory.h"
#include "engine/ntfs/ntfsdrive.h"
#include "engine/ntfs/ntfsfile.h"
#include "engine/ntfs/ntfslostfolders.h"
#include "tests/engine/ntfs/ntfsfixture.h"
#include "tests/support/fakemainform.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/testsupport.h"

namespace {

using ntfstest::MountImage;
using ntfstest::NtfsMount;
using testsupport::Pattern;

constexpr int kClusterBytes = 4096;
constexpr int kLostRecordBytes = 1024;

uint64_t LostInode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The volume and where its lost records lie.
struct LostVolume {
  std::string image;
  std::string why;
  uint64_t folderRecord = 0;  // the copied folder's number on the donor
  int64_t freeStart = 0;      // the first cluster of the free stretch used
  int64_t liveFileCluster = 0;
  bool Ok() const { return why.empty(); }
};

const LostVolume& LostDataVolume() {
  static testsupport::TempDir dir;
  static const LostVolume volume = [] {
    LostVolume v;
    if (!ntfstest::HaveNtfsTools()) {
      v.why = "mkntfs or ntfs-3g missing";
      return v;
    }
    const std::string donor = dir.File("donor.img");
    v.image = dir.File("lost.img");
    if (!ntfstest::MakeNtfs(donor, 8) || !ntfstest::MakeNtfs(v.image, 16)) {
      v.why = "mkntfs failed";
      return v;
    }
    uint64_t files[3] = {};
    {
      NtfsMount m(donor, dir.File("mnt-donor"));
      if (!m.Mounted()) {
        v.why = "ntfs-3g mount not possible here";
        return v;
      }
      mkdir(m.File("Holiday").c_str(), 0755);
      testsupport::WriteFileBytes(m.File("Holiday/readme.txt"), Pattern(100, 1));
      testsupport::WriteFileBytes(m.File("Holiday/beach.jpg"), Pattern(20000, 2));
      testsupport::WriteFileBytes(m.File("Holiday/notes.txt"), Pattern(9000, 3));
      v.folderRecord = LostInode(m.File("Holiday"));
      files[0] = LostInode(m.File("Holiday/readme.txt"));
      files[1] = LostInode(m.File("Holiday/beach.jpg"));
      files[2] = LostInode(m.File("Holiday/notes.txt"));
      if (!m.Unmount()) v.why = "unmount failed";
    }
    {
      NtfsMount m(v.image, dir.File("mnt-lost"));
      if (!m.Mounted()) {
        v.why = "ntfs-3g mount not possible here";
        return v;
      }
      // A live file whose fourth cluster holds a record copy.
      std::vector<uint8_t> live = Pattern(12 * kClusterBytes, 9);
      const std::vector<uint8_t> inside = ntfstest::RawMftRecord(donor, files[0]);
      std::copy(inside.begin(), inside.end(), live.begin() + 3 * kClusterBytes);
      testsupport::WriteFileBytes(m.File("live.bin"), live);
      if (!m.Unmount()) v.why = "unmount failed";
    }
    if (!v.Ok()) return v;
    auto mounted = MountImage(v.image);
    if (!mounted.mounted || mounted.drive->ClusBitmap.empty()) {
      v.why = "the new volume does not mount";
      return v;
    }
    TNTFSdrive& drive = *mounted.drive;
    const auto [bestStart, bestLength] = ntfstest::LongestFreeStretch(drive);
    if (bestLength < 300) {
      v.why = "no free stretch of 300 clusters";
      return v;
    }
    v.freeStart = bestStart;
    // The live file's first cluster, from its record.
    TNTFSDirectory* root = static_cast<TNTFSDirectory*>(drive.RootDir.get());
    root->TryReadChildren();
    if (TCustomItem* item = root->FindChildByName(u"live.bin", false, 12 * kClusterBytes)) {
      std::vector<uint8_t> record;
      drive.ReadFileRecord(static_cast<uint64_t>(static_cast<TNTFSFile*>(item)->MFTfileRef), record);
      TNTFSAttrData data;
      if (drive.OpenAttribute(record, atData, u"", data)) v.liveFileCluster = data.Runs.FirstAllocatedLcn();
    }
    mounted = {};
    const int64_t base = v.freeStart * kClusterBytes;
    const std::pair<int64_t, uint64_t> copies[] = {{base, v.folderRecord},
                                                   {base + 1 * kClusterBytes + 2 * kLostRecordBytes, files[0]},
                                                   {base + 77 * kClusterBytes, files[1]},
                                                   {base + 200 * kClusterBytes + 3 * kLostRecordBytes, files[2]}};
    for (const auto& [offset, record] : copies)
      if (!ntfstest::WriteImageBytes(v.image, offset, ntfstest::RawMftRecord(donor, record))) v.why = "cannot write";
    return v;
  }();
  return volume;
}

// Calls visit with every item below folder and its path; a folder's
// children are read only when it has none yet (the search's folders have
// theirs).
void WalkTree(TCustomDirectory* folder, const std::function<void(TCustomItem*, const std::string&)>& visit,
          const std::string& prefix = "") {
  if (!folder->Children && !folder->TryReadChildren()) return;
  for (size_t i = 0; i < folder->ChildCount(); ++i) {
    TCustomItem* child = folder->Child(i);
    const std::string path = prefix + Utf16ToUtf8(child->GetName());
    visit(child, path);
    if (child->AsDirectory()) WalkTree(child->AsDirectory(), visit, path + "/");
  }
}

// The paths below a folder, in a set.
std::set<std::string> Paths(TCustomDirectory* folder) {
  std::set<std::string> paths;
  WalkTree(folder, [&](TCustomItem* item, const std::string& path) {
    paths.insert(path + (item->AsDirectory() ? "/" : ""));
  });
  return paths;
}

std::string Placeholder(uint64_t record) { return Utf16ToUtf8(NTFSPlaceholderName(static_cast<int64_t>(record))); }

class NtfsLostData : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!LostDataVolume().Ok()) GTEST_SKIP() << LostDataVolume().why;
    saved_ = LostDataOptions;
    LostDataOptions = TLostDataOptions{};
    LostDataOptions.FindLostFiles = false;
    AskClusterRange = false;
    LostDataDialog = &dialog_;
    deviceOptions_.ignoreAllErrors = false;
    SetDeviceOptions(&deviceOptions_);
    image_ = MountImage(LostDataVolume().image);
    ASSERT_TRUE(image_.mounted);
  }
  void TearDown() override {
    LostDataOptions = saved_;
    LostDataDialog = nullptr;
    AskClusterRange = false;
    SetDeviceOptions(nullptr);
  }
  TNTFSdrive& Drive() { return *image_.drive; }
  std::set<std::string> LostPaths() { return Paths(Drive().LostDir.get()); }

  TStatusDialog dialog_;
  testsupport::FakeMainForm form_;
  testsupport::ScopedMainForm scopedForm_{&form_};
  TDeviceOptionValues deviceOptions_;
  ntfstest::MountedImage image_;
  TLostDataOptions saved_;
};

TEST_F(NtfsLostData, RecordsInFreeClustersAreFoundAndMergedIntoTheirFolder) {
  ASSERT_TRUE(Drive().FindLostData());
  const std::string root = Placeholder(5);
  EXPECT_EQ(LostPaths(), (std::set<std::string>{root + "/", root + "/Holiday/", root + "/Holiday/beach.jpg",
                                                root + "/Holiday/notes.txt", root + "/Holiday/readme.txt"}));
  // Each file is there once, as the record found (with its sector), not as
  // the folder index's entry.
  TCustomDirectory* holiday = Drive().LostDir->Child(0)->AsDirectory()->Child(0)->AsDirectory();
  ASSERT_NE(holiday, nullptr);
  for (size_t i = 0; i < holiday->ChildCount(); ++i) {
    auto* file = dynamic_cast<TNTFSFile*>(holiday->Child(i));
    ASSERT_NE(file, nullptr);
    EXPECT_NE(file->MFTsec, 0) << Utf16ToUtf8(file->Name);
  }
  EXPECT_EQ(static_cast<TNTFSDirectory*>(holiday)->MFTfileRef, static_cast<int64_t>(LostDataVolume().folderRecord));
  // The main window was disabled for the search and enabled again; the
  // dialog is hidden.
  ASSERT_FALSE(form_.enabledChanges.empty());
  EXPECT_TRUE(form_.enabledChanges.back());
  EXPECT_FALSE(dialog_.Visible());
}

TEST_F(NtfsLostData, WithoutRebuildingEachParentKeepsItsPlaceholder) {
  LostDataOptions.RebuildFolderStruc = false;
  ASSERT_TRUE(Drive().FindLostData());
  const std::string root = Placeholder(5), folder = Placeholder(LostDataVolume().folderRecord);
  ASSERT_EQ(Drive().LostDir->ChildCount(), 2u);
  std::set<std::string> top;
  for (size_t i = 0; i < 2; ++i) {
    TCustomDirectory* p = Drive().LostDir->Child(i)->AsDirectory();
    for (size_t j = 0; j < p->ChildCount(); ++j)
      top.insert(Utf16ToUtf8(p->GetName()) + "/" + Utf16ToUtf8(p->Child(j)->GetName()));
  }
  EXPECT_EQ(top, (std::set<std::string>{root + "/Holiday", folder + "/beach.jpg", folder + "/notes.txt",
                                        folder + "/readme.txt"}));
}

TEST_F(NtfsLostData, MaskKeepsOnlyMatchingFiles) {
  LostDataOptions.RebuildFolderStruc = false;
  LostDataOptions.FindWithMask = true;
  LostDataOptions.MaskList = {u"*.JPG"};
  ASSERT_TRUE(Drive().FindLostData());
  std::set<std::string> names;
  for (size_t i = 0; i < Drive().LostDir->ChildCount(); ++i) {
    TCustomDirectory* p = Drive().LostDir->Child(i)->AsDirectory();
    for (size_t j = 0; j < p->ChildCount(); ++j) names.insert(Utf16ToUtf8(p->Child(j)->GetName()));
  }
  // Folders are kept: they hold what matches.
  EXPECT_EQ(names, (std::set<std::string>{"Holiday", "beach.jpg"}));
}

TEST_F(NtfsLostData, WithoutClusterBitmapLiveFilesAreNotScannedBeyondTheirFirstCluster) {
  ASSERT_NE(LostDataVolume().liveFileCluster, 0);
  Drive().ClusBitmap.clear();
  LostDataOptions.RebuildFolderStruc = false;
  ASSERT_TRUE(Drive().FindLostData());
  // The copy inside live.bin would add a second readme.txt.
  int readmes = 0;
  WalkTree(Drive().LostDir.get(), [&](TCustomItem* item, const std::string&) {
    readmes += item->AsFile() && item->Name == u"readme.txt" && static_cast<TNTFSFile*>(item)->MFTsec != 0;
  });
  EXPECT_EQ(readmes, 1);
}

struct RangeCase {
  const char* name;
  std::u16string start, end;
  bool result;
  const char* lost;  // the names of Lost's children, joined by "|"
};

class NtfsLostDataRange : public NtfsLostData, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(NtfsLostDataRange, PromptedRangeIsScanned) {
  const RangeCase& c = GetParam();
  // A marker that tells whether Lost was cleared.
  Drive().LostDir->AddChild(NewNTFSPlaceholder(&Drive(), 1234));
  testsupport::ScriptedPrompts prompts;
  const int64_t s = LostDataVolume().freeStart;
  auto text = [s](const std::u16string& t) {
    return t == u"S" ? Utf8ToUtf16(std::to_string(s)) : t == u"S+100" ? Utf8ToUtf16(std::to_string(s + 100)) : t;
  };
  if (c.start == u"cancel")
    prompts.AnswerCancel(testsupport::PromptKind::ClusterRange);
  else
    prompts.AnswerClusterRange(text(c.start), text(c.end));
  AskClusterRange = true;
  EXPECT_EQ(Drive().FindLostData(), c.result);
  std::string names;
  for (size_t i = 0; i < Drive().LostDir->ChildCount(); ++i)
    names += (i ? "|" : "") + Utf16ToUtf8(Drive().LostDir->Child(i)->GetName());
  EXPECT_EQ(names, c.lost);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, NtfsLostDataRange,
    ::testing::Values(
        // The first 100 free clusters hold the folder (parent: root) and
        // readme.txt and beach.jpg (parent: the folder), merged.
        RangeCase{"FirstBlockOnly", u"S", u"S+100", true, "(Root) MFT 5"},
        // Past the volume's end: cut at its last cluster, so start lies
        // after end and nothing is scanned; Lost was emptied.
        RangeCase{"StartAfterTheVolumesEnd", u"5000000", u"6000000", true, ""},
        // The dialog refuses an end before the start: nothing changes.
        RangeCase{"EndBeforeStart", u"300", u"200", false, "MFT 1234"},
        RangeCase{"Cancelled", u"cancel", u"", false, "MFT 1234"}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

// A device that cannot read a stretch of sectors.
class BadStretchDevice : public testsupport::FileDevice {
 public:
  BadStretchDevice(const std::string& path, int64_t first, int64_t last)
      : FileDevice(path), first_(first), last_(last) {}
  bool ReadRaw(uint32_t count, void* buffer, int64_t sector) override {
    if (sector <= last_ && sector + count > first_) return false;
    return FileDevice::ReadRaw(count, buffer, sector);
  }

 private:
  int64_t first_, last_;
};

TEST_F(NtfsLostData, UnreadableBlockIsSkippedAndTheScanGoesOn) {
  // Clusters freeStart + 60 .. + 80 cannot be read: the block from
  // freeStart fails, so its clusters are read one by one and the records at
  // + 0 and + 1 are found; + 60 fails and the scan jumps past the stretch
  // (+ 77 with it), reads on and finds the record at + 200.
  const int64_t spc = kClusterBytes / 512;
  BadStretchDevice device(LostDataVolume().image, (LostDataVolume().freeStart + 60) * spc,
                          (LostDataVolume().freeStart + 81) * spc - 1);
  Drive().Device = &device;
  LostDataOptions.RebuildFolderStruc = false;
  ASSERT_TRUE(Drive().FindLostData());
  std::set<std::string> names;
  WalkTree(Drive().LostDir.get(), [&](TCustomItem* item, const std::string&) {
    if (item->Parent && item->Parent->Parent == Drive().LostDir.get()) names.insert(Utf16ToUtf8(item->Name));
  });
  EXPECT_EQ(names, (std::set<std::string>{"Holiday", "notes.txt", "readme.txt"}));
}

// The main window's pump cancels the dialog once phase 1 of putting the
// folders together has begun (inPhaseOne), or else during the cluster scan.
class CancelOnPump : public testsupport::FakeMainForm {
 public:
  CancelOnPump(TStatusDialog& dialog, bool inPhaseOne) : dialog_(dialog), inPhaseOne_(inPhaseOne) {}
  void ProcessMessages() override {
    if ((dialog_.Line(0) == u"Building directory structure...") == inPhaseOne_) dialog_.Cancel = true;
  }

 private:
  TStatusDialog& dialog_;
  bool inPhaseOne_;
};

TEST_F(NtfsLostData, CancelInPhaseOneLeavesThePlaceholders) {
  CancelOnPump form(dialog_, true);
  testsupport::ScopedMainForm scoped(&form);
  ASSERT_TRUE(Drive().FindLostData());
  std::set<std::string> top;
  for (size_t i = 0; i < Drive().LostDir->ChildCount(); ++i)
    top.insert(Utf16ToUtf8(Drive().LostDir->Child(i)->GetName()));
  EXPECT_EQ(top, (std::set<std::string>{Placeholder(5), Placeholder(LostDataVolume().folderRecord)}));
  EXPECT_FALSE(dialog_.Cancel);
}

// The folders are still put together from what the scan found, and the
// caller can tell that the search did not run to its end.
TEST_F(NtfsLostData, CancelInTheScanStaysVisibleToTheCaller) {
  CancelOnPump form(dialog_, false);
  testsupport::ScopedMainForm scoped(&form);
  ASSERT_TRUE(Drive().FindLostData());
  EXPECT_TRUE(dialog_.Cancel);
  EXPECT_FALSE(dialog_.Visible());
}

TEST(NtfsLostFolders, PlaceholderNames) {
  EXPECT_EQ(NTFSPlaceholderName(1234), u"MFT 1234");
  EXPECT_EQ(NTFSPlaceholderName(5), u"(Root) MFT 5");
}

}  // namespace
