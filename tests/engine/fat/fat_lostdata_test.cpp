// The lost-data search of FAT drives over volumes made by mkfs.fat and
// mtools: a folder tree whose record in the root folder was overwritten by
// another record (so no live folder reaches it) must come back in "Lost"
// with its files saved byte-identical, a picture written into a free
// cluster must come back in "Other Lost", and damaged FATs and folders must
// end the search in bounded time.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/clusterdialog.h"
#include "core/statusdlg.h"
#include "engine/devices/deviceoptions.h"
#include "engine/model/lostdataoptions.h"
#include "engine/model/lostdatasearch.h"
#include "engine/model/savechain.h"
#include "engine/model/savecontext.h"
#include "engine/rawscan/filesigdatabase.h"
#include "fatfixture.h"
#include "tests/support/fakemainform.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/treewalk.h"

using namespace fattest;

namespace {

constexpr size_t kBigSize = 70000;
constexpr size_t kSmallSize = 3000;

uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
void SetLe16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A FAT16 volume (2 KiB clusters) with the live file KEEP.TXT and the folder
// PHOTOS (A.BIN, SUB/B.BIN) whose root record is overwritten by a deleted
// record of an empty file; a JPEG lies in a free cluster.
struct LostFatVolume {
  std::string why;
  std::vector<uint8_t> image;  // the damaged image
  uint32_t photosCluster = 0;
  uint32_t subCluster = 0;
  uint32_t aCluster = 0;
  uint32_t jpegCluster = 0;
  std::vector<uint8_t> jpeg;
  size_t rootOffset = 0;   // byte offset of the root region
  size_t fatOffset = 0;    // byte offset of the first FAT
  size_t fatBytes = 0;     // bytes of one FAT
  size_t dataOffset = 0;   // byte offset of cluster 2
  uint32_t firstDataSector = 0;
  uint32_t clusterBytes = 0;
  bool Ok() const { return why.empty(); }
  size_t ClusterOffset(uint32_t c) const { return dataOffset + static_cast<size_t>(c - 2) * clusterBytes; }
};

const LostFatVolume& LostDataVolume() {
  static testsupport::TempDir dir;
  static const LostFatVolume volume = [] {
    LostFatVolume v;
    if (!HaveFatTools() || !testsupport::HaveProgram("convert")) {
      v.why = "dosfstools, mtools or imagemagick missing";
      return v;
    }
    const std::string image = dir.File("v.img");
    if (!MakeFat(image, 16384, {"-F", "16", "-s", "4"}) || Mtools("mmd", image, {"::/PHOTOS"}) != 0 ||
        Mtools("mmd", image, {"::/PHOTOS/SUB"}) != 0 || !PutFile(dir, image, "::/PHOTOS/A.BIN", kBigSize, 1) ||
        !PutFile(dir, image, "::/PHOTOS/SUB/B.BIN", kSmallSize, 2) || !PutFile(dir, image, "::/KEEP.TXT", 100, 3)) {
      v.why = "mkfs.fat or mtools failed";
      return v;
    }
    if (testsupport::Run({"convert", "-size", "64x48", "plasma:fractal", dir.File("p.jpg")}) != 0) {
      v.why = "convert failed";
      return v;
    }
    v.jpeg = testsupport::ReadFileBytes(dir.File("p.jpg"));
    {
      MountedImage m = MountImage(image);
      if (!m.mounted) {
        v.why = "the new volume does not mount";
        return v;
      }
      for (const Listed& l : ListTree(*m.drive)) {
        if (l.path == "PHOTOS") v.photosCluster = static_cast<TFATDirectory*>(l.item)->Cluster;
        if (l.path == "PHOTOS/SUB") v.subCluster = static_cast<TFATDirectory*>(l.item)->Cluster;
        if (l.path == "PHOTOS/A.BIN") v.aCluster = static_cast<TFATFile*>(l.item)->Cluster;
      }
      v.firstDataSector = m.drive->FirstDataSector;
      v.clusterBytes = m.drive->BytePerClus;
      v.jpegCluster = m.drive->CountOfClusters - 10;
    }
    v.image = testsupport::ReadFileBytes(image);
    const std::vector<uint8_t>& b = v.image;
    v.fatOffset = 512u * Le16(b, 14);
    v.fatBytes = 512u * Le16(b, 22);
    v.rootOffset = v.fatOffset + b[16] * v.fatBytes;
    v.dataOffset = 512u * v.firstDataSector;
    if (v.photosCluster < 2 || v.subCluster < 2 || v.aCluster < 2 || v.jpeg.size() > v.clusterBytes * 8u) {
      v.why = "unexpected layout";
      return v;
    }
    bool overwritten = false;
    for (size_t at = v.rootOffset; at < v.dataOffset; at += 32) {
      if (std::memcmp(&v.image[at], "PHOTOS     ", 11) != 0) continue;
      std::memset(&v.image[at], 0, 32);
      std::memcpy(&v.image[at], "\xE5OTHER  TXT", 11);
      overwritten = true;
    }
    std::memcpy(&v.image[v.ClusterOffset(v.jpegCluster)], v.jpeg.data(), v.jpeg.size());
    if (!overwritten) v.why = "the folder record was not found";
    return v;
  }();
  return volume;
}

class FatLostData : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!LostDataVolume().Ok()) GTEST_SKIP() << LostDataVolume().why;
    saved_ = LostDataOptions;
    LostDataOptions = TLostDataOptions{};
    LostDataOptions.FindLostFiles = false;
    AskClusterRange = false;
    LostDataDialog = &dialog_;
    deviceOptions_.ignoreAllErrors = true;
    SetDeviceOptions(&deviceOptions_);
    image_ = LostDataVolume().image;
  }
  void TearDown() override {
    LostDataOptions = saved_;
    LostDataDialog = nullptr;
    AskClusterRange = false;
    SetDeviceOptions(nullptr);
  }
  // Mounts image_ (after the test's changes to it).
  TFATdrive& Mount() {
    mounted_ = MountBytes(image_);
    EXPECT_TRUE(mounted_.mounted);
    return *mounted_.drive;
  }
  std::set<std::string> LostNames() {
    std::set<std::string> names;
    for (size_t i = 0; i < mounted_.drive->LostDir->ChildCount(); ++i)
      names.insert(Utf16ToUtf8(mounted_.drive->LostDir->Child(i)->GetName()));
    return names;
  }
  // Sets a FAT16 entry in both FATs.
  void SetFat(uint32_t cluster, uint16_t value) {
    for (size_t copy = 0; copy < 2; ++copy)
      SetLe16(image_, LostDataVolume().fatOffset + copy * LostDataVolume().fatBytes + cluster * 2, value);
  }
  static std::string ClusterName(uint32_t c) { return "cluster " + std::to_string(c); }

  TStatusDialog dialog_;
  testsupport::FakeMainForm form_;
  testsupport::ScopedMainForm scopedForm_{&form_};
  TDeviceOptionValues deviceOptions_;
  TLostDataOptions saved_;
  std::vector<uint8_t> image_;
  MountedImage mounted_;
};

TEST_F(FatLostData, OverwrittenFolderIsFoundAndItsFilesSaveByteIdentical) {
  TFATdrive& drive = Mount();
  ASSERT_TRUE(drive.FindLostData());
  // The lost folder by its cluster, and its subfolder not again, since the
  // walk from the folder reached it; the live root region is no lost data.
  EXPECT_EQ(LostNames(), (std::set<std::string>{ClusterName(LostDataVolume().photosCluster)}));
  EXPECT_EQ(drive.OtherLostDir->ChildCount(), 0u);
  std::map<std::string, TCustomItem*> found;
  testsupport::WalkShownTree(drive.LostDir.get(),
                        [&](TCustomItem* item, const std::string& path) { found[path] = item; });
  const std::string photos = ClusterName(LostDataVolume().photosCluster) + "/";
  for (const char* path : {"A.BIN", "SUB", "SUB/B.BIN"}) EXPECT_TRUE(found.count(photos + path)) << path;
  testsupport::TempDir out;
  SaveContext.ReplaceAll = true;
  for (const auto& [path, size, seed] :
       {std::tuple{photos + "A.BIN", kBigSize, 1u}, std::tuple{photos + "SUB/B.BIN", kSmallSize, 2u}}) {
    ASSERT_TRUE(found.count(path)) << path;
    auto* file = static_cast<TFATFile*>(found[path]);
    ChooseSaveFATCopy(*file);
    ASSERT_TRUE(file->SaveTo(out.Path() + "/")) << path;
    EXPECT_EQ(testsupport::ReadFileBytes(out.File(Utf16ToUtf8(file->GetName()))), Pattern(size, seed)) << path;
  }
  SaveContext.ReplaceAll = false;
  // The window was disabled for the search and enabled again; the dialog
  // is hidden.
  ASSERT_FALSE(form_.enabledChanges.empty());
  EXPECT_TRUE(form_.enabledChanges.back());
  EXPECT_FALSE(dialog_.Visible());
}

TEST_F(FatLostData, PictureInAFreeClusterGoesToOtherLost) {
  TFileSigDataBase db;
  db.FileName = std::string(TEST_APP_DIR) + "/filesig.db";
  ASSERT_EQ(db.Reload(), TFileSigLoadResult::Loaded);
  db.SortAndIndex();
  form_.FileSigDB = &db;
  LostDataOptions.FindLostFiles = true;
  TFATdrive& drive = Mount();
  ASSERT_TRUE(drive.FindLostData());
  const std::string name =
      "sector " + std::to_string(drive.FirstSectorOfCluster(LostDataVolume().jpegCluster)) + ".JPG";
  std::map<std::string, TCustomItem*> found;
  testsupport::WalkShownTree(drive.OtherLostDir.get(),
                        [&](TCustomItem* item, const std::string& path) { found[path] = item; });
  ASSERT_TRUE(found.count("JPG/" + name)) << found.size();
  // Nothing of the live or the lost folder's files is reported.
  EXPECT_EQ(found.size(), 2u);
  testsupport::TempDir out;
  auto* file = static_cast<TCustomFile*>(found["JPG/" + name]);
  ASSERT_TRUE(file->SaveTo(out.Path() + "/"));
  EXPECT_EQ(testsupport::ReadFileBytes(out.File(name)), LostDataVolume().jpeg);
  form_.FileSigDB = nullptr;
}

// Damaged FATs and folders: the search ends and lists what it can.
struct DamageCase {
  const char* name;
  // Changes the image; v is the volume's layout.
  void (*damage)(FatLostData& test, const LostFatVolume& v);
  // The lost folder is still listed.
  bool folderListed;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class FatLostDataDamage : public FatLostData, public ::testing::WithParamInterface<DamageCase> {
 public:
  using FatLostData::SetFat;
  std::vector<uint8_t>& Image() { return image_; }
};

TEST_P(FatLostDataDamage, SearchEndsAndListsWhatItCan) {
  GetParam().damage(*this, LostDataVolume());
  TFATdrive& drive = Mount();
  ASSERT_TRUE(drive.FindLostData());
  EXPECT_EQ(LostNames().count(ClusterName(LostDataVolume().photosCluster)), GetParam().folderListed ? 1u : 0u);
  // Reading every found folder ends too.
  size_t items = 0;
  testsupport::WalkShownTree(drive.LostDir.get(), [&](TCustomItem*, const std::string&) { ++items; });
  EXPECT_LT(items, 100000u);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, FatLostDataDamage,
    ::testing::Values(
        // A.BIN's chain comes back to its first cluster.
        DamageCase{"FileChainLoops",
                   [](FatLostData& t, const LostFatVolume& v) {
                     static_cast<FatLostDataDamage&>(t).SetFat(v.aCluster + 5, static_cast<uint16_t>(v.aCluster));
                   },
                   true},
        // The lost folder's cluster chains to itself.
        DamageCase{"FolderChainLoops",
                   [](FatLostData& t, const LostFatVolume& v) {
                     static_cast<FatLostDataDamage&>(t).SetFat(v.photosCluster, static_cast<uint16_t>(v.photosCluster));
                   },
                   true},
        // Chains leave the volume: cluster numbers past its last cluster.
        DamageCase{"ChainsLeaveTheVolume",
                   [](FatLostData& t, const LostFatVolume& v) {
                     auto& d = static_cast<FatLostDataDamage&>(t);
                     d.SetFat(v.aCluster, 0xFFE0);
                     d.SetFat(v.photosCluster, 0xFFE0);
                   },
                   true},
        // The image ends in the middle of the data area: the scan ends at
        // the last cluster on it.
        DamageCase{"VolumeLongerThanTheMedium",
                   [](FatLostData& t, const LostFatVolume& v) {
                     static_cast<FatLostDataDamage&>(t).Image().resize(v.ClusterOffset(v.jpegCluster / 2));
                   },
                   true},
        // Every FAT entry says "bad cluster".
        DamageCase{"AllClustersBad",
                   [](FatLostData& t, const LostFatVolume& v) {
                     auto& image = static_cast<FatLostDataDamage&>(t).Image();
                     for (size_t i = 4; i < 2 * v.fatBytes; i += 2) SetLe16(image, v.fatOffset + i, 0xFFF7);
                   },
                   true},
        // Records name clusters past the volume, cluster 1 and the root's
        // own folder as subfolders; SUB names PHOTOS as its subfolder.
        DamageCase{"RecordsNameImpossibleAndCyclicFolders",
                   [](FatLostData& t, const LostFatVolume& v) {
                     auto& image = static_cast<FatLostDataDamage&>(t).Image();
                     const size_t photos = v.ClusterOffset(v.photosCluster);
                     for (size_t at = photos + 64; at < photos + v.clusterBytes; at += 32) {
                       if (image[at] == 0) break;
                       if (std::memcmp(&image[at], "A       BIN", 11) == 0) SetLe16(image, at + 26, 0xFFFE);
                     }
                     const size_t sub = v.ClusterOffset(v.subCluster);
                     // A third record in SUB: a folder pointing back at PHOTOS.
                     std::vector<uint8_t> record(32, 0);
                     std::memcpy(record.data(), "BACK       ", 11);
                     record[11] = 0x10;
                     SetLe16(record, 26, static_cast<uint16_t>(v.photosCluster));
                     for (size_t at = sub + 64; at < sub + v.clusterBytes; at += 32)
                       if (image[at] == 0) {
                         std::copy(record.begin(), record.end(), image.begin() + static_cast<long>(at));
                         break;
                       }
                   },
                   true}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST_F(FatLostData, FileRecordOfALaterFolderRemovesThePlaceholderOfItsCluster) {
  // A lost folder cluster after PHOTOS whose one file starts at PHOTOS'
  // cluster: PHOTOS was listed first and is taken out again.
  const uint32_t later = LostDataVolume().jpegCluster - 5;
  const size_t at = LostDataVolume().ClusterOffset(later);
  auto record = [&](size_t index, const char* name, uint8_t attr, uint32_t cluster, uint32_t size) {
    uint8_t* r = image_.data() + at + index * 32;
    std::memcpy(r, name, 11);
    r[11] = attr;
    SetLe16(image_, at + index * 32 + 26, static_cast<uint16_t>(cluster));
    SetLe16(image_, at + index * 32 + 28, static_cast<uint16_t>(size));
  };
  record(0, ".          ", 0x10, later, 0);
  record(1, "..         ", 0x10, 0, 0);
  record(2, "X       BIN", 0x20, LostDataVolume().photosCluster, 100);
  TFATdrive& drive = Mount();
  ASSERT_TRUE(drive.FindLostData());
  EXPECT_EQ(LostNames(), (std::set<std::string>{ClusterName(later)}));
}

TEST_F(FatLostData, ScanEndsAtTheLastClusterOnTheMedium) {
  const uint32_t kept = LostDataVolume().jpegCluster / 2;
  image_.resize(LostDataVolume().ClusterOffset(kept) + 100);
  TFATdrive& drive = Mount();
  EXPECT_EQ(drive.LastClusterOnMedium(), kept - 1);
  EXPECT_EQ(MountBytes(LostDataVolume().image).drive->LastClusterOnMedium(), drive.CountOfClusters + 1);
}

TEST_F(FatLostData, BadClustersAreSkippedWhenAsked) {
  SetFat(LostDataVolume().photosCluster, 0xFFF7);
  TFATdrive& drive = Mount();
  drive.SkipBadClusters = 1;
  ASSERT_TRUE(drive.FindLostData());
  // The folder it holds is found on its own instead.
  EXPECT_EQ(LostNames(), (std::set<std::string>{ClusterName(LostDataVolume().subCluster)}));
}

struct RangeCase {
  const char* name;
  // "P": the lost folder's cluster; "L": the volume's last cluster;
  // "cancel": the prompt is cancelled.
  std::u16string start, end;
  bool result;
  bool folderListed;
  bool markerKept;  // Lost was left as it was
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class FatLostDataRange : public FatLostData, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(FatLostDataRange, PromptedRangeIsScanned) {
  const RangeCase& c = GetParam();
  TFATdrive& drive = Mount();
  auto marker = std::make_unique<TFATDirectory>();
  marker->Name = u"marker";
  drive.LostDir->AddChild(std::move(marker));
  const uint32_t p = LostDataVolume().photosCluster, last = drive.CountOfClusters + 1;
  auto text = [&](const std::u16string& t) {
    if (t.starts_with(u"P")) return Utf8ToUtf16(std::to_string(p + (t.size() > 1 ? std::stoi(Utf16ToUtf8(t.substr(1))) : 0)));
    if (t == u"L") return Utf8ToUtf16(std::to_string(last));
    return t;
  };
  testsupport::ScriptedPrompts prompts;
  if (c.start == u"cancel")
    prompts.AnswerCancel(testsupport::PromptKind::ClusterRange);
  else
    prompts.AnswerClusterRange(text(c.start), text(c.end));
  AskClusterRange = true;
  EXPECT_EQ(drive.FindLostData(), c.result);
  // The prompt offered the whole data area.
  EXPECT_EQ(ClusterDialog.BytesPerCluster, LostDataVolume().clusterBytes);
  const std::set<std::string> names = LostNames();
  EXPECT_EQ(names.count(ClusterName(p)), c.folderListed ? 1u : 0u);
  EXPECT_EQ(names.count("marker"), c.markerKept ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, FatLostDataRange,
    ::testing::Values(RangeCase{"WholeVolume", u"2", u"L", true, true, false},
                      RangeCase{"OnlyTheFolder", u"P", u"P1", true, true, false},
                      // The folder lies before the range; the root walk still
                      // marks the live files inside it.
                      RangeCase{"AfterTheFolder", u"P1", u"L", true, false, false},
                      // Past the volume's end: cut at its last cluster.
                      RangeCase{"EndPastTheVolume", u"P", u"99999999", true, true, false},
                      RangeCase{"StartEqualsEnd", u"P", u"P", false, false, true},
                      RangeCase{"EndBeforeStart", u"300", u"200", false, false, true},
                      RangeCase{"Cancelled", u"cancel", u"", false, false, true}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

// A healthy volume whose root fills two sectors of the fixed root region:
// neither sector is lost data, the search finds nothing and says so.
TEST_F(FatLostData, HealthyVolumeHasNoLostDataAndTheSearchSaysSo) {
  testsupport::TempDir dir;
  const std::string image = dir.File("healthy.img");
  ASSERT_TRUE(MakeFat(image, 20000, {"-F", "16"}));
  for (uint32_t i = 0; i < 6; ++i)
    ASSERT_TRUE(PutFile(dir, image, "::/A file with a long name number " + std::to_string(i) + ".txt", 100, i));
  image_ = testsupport::ReadFileBytes(image);
  TFATdrive& drive = Mount();
  testsupport::ScriptedPrompts prompts;
  prompts.AnswerMessageBox(mrOk);
  ASSERT_TRUE(RunLostDataSearch(drive));
  EXPECT_EQ(LostNames(), std::set<std::string>{});
  EXPECT_EQ(drive.OtherLostDir->ChildCount(), 0u);
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0].kind, testsupport::PromptKind::MessageBox);
  EXPECT_EQ(prompts.pending(), 0u);
}

TEST_F(FatLostData, CancelDuringTheScanReturnsTrueAndEnablesTheWindow) {
  struct CancelOnPump : testsupport::FakeMainForm {
    TStatusDialog* dialog = nullptr;
    void ProcessMessages() override { dialog->Cancel = true; }
  } form;
  form.dialog = &dialog_;
  testsupport::ScopedMainForm scoped(&form);
  TFATdrive& drive = Mount();
  EXPECT_TRUE(drive.FindLostData());
  ASSERT_FALSE(form.enabledChanges.empty());
  EXPECT_TRUE(form.enabledChanges.back());
  EXPECT_FALSE(dialog_.Visible());
}

}  // namespace
