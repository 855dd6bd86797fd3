// The NTFS lost-volume analyser fed every sector of disk images through the
// scan loop: a partitioned disk whose NTFS volume lost its boot sector, its
// backup and its partition entry comes back as a drive with a rebuilt boot
// sector that lists what fls listed before, and as a drive of the records
// found; an MFT mirror alone gives no drive; a volume of 512-byte clusters
// asks for a larger area, an intact volume known by its boot sector does
// not. The geometry rules are tested on their own.
#include "engine/ntfs/ntfsanalyser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/statusdlg.h"
#include "core/textconv.h"
#include "engine/detect/scanloop.h"
#include "engine/model/drivelist.h"
#include "engine/ntfs/ntfsindex.h"
#include "ntfsitemsfixture.h"
#include "tests/engine/ntfs/ntfsrecordbuilder.h"
#include "tests/support/fakemsgbox.h"
#include "tests/support/memorydevice.h"
#include "tests/support/treewalk.h"

using namespace ntfstest;

namespace {

constexpr int64_t kPartitionStart = 2048;
constexpr const char* kLabel = "LostVol";
const std::string kScanLargerArea = "Could not detect NTFS-parameters on this drive. Please scan a larger area.";

bool MakeMountFolder(const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }

using TFill = std::function<bool(const NtfsMount&)>;

// Folders three deep, a folder large enough for index blocks, resident and
// non-resident files.
bool FillTree(const NtfsMount& m) {
  bool ok = MakeMountFolder(m.File("docs")) && MakeMountFolder(m.File("docs/deep")) &&
            MakeMountFolder(m.File("docs/deep/deeper")) && MakeMountFolder(m.File("many")) &&
            PutFile(m.File("small.txt"), Pattern(300, 1)) && PutFile(m.File("big.bin"), Pattern(200000, 2)) &&
            PutFile(m.File("docs/letter.txt"), Pattern(5000, 3)) &&
            PutFile(m.File("docs/deep/deeper/bottom.bin"), Pattern(70000, 4));
  for (int i = 0; i < 60 && ok; ++i)
    ok = PutFile(m.File("many/item" + std::to_string(i) + ".dat"), Pattern(static_cast<size_t>(100 + 97 * i), 10 + i));
  return ok;
}

// Names that FillTree does not use.
bool FillOther(const NtfsMount& m) {
  return MakeMountFolder(m.File("second")) && PutFile(m.File("second/inner.bin"), Pattern(9000, 40)) &&
         PutFile(m.File("other.txt"), Pattern(700, 41)) && PutFile(m.File("other large.bin"), Pattern(90000, 42));
}

// An NTFS volume made with mkntfs (label kLabel) and filled; Why() is empty
// when it worked.
struct AnalysedVolume {
  AnalysedVolume(int sizeMiB, int clusterSize, const TFill& fill = FillTree) {
    image = dir.File("vol.img");
    if (!HaveNtfsTools()) {
      why = "mkntfs or ntfs-3g missing";
      return;
    }
    if (!MakeNtfs(image, sizeMiB, clusterSize, {"-L", kLabel})) {
      why = "mkntfs failed";
      return;
    }
    NtfsMount mount(image, dir.File("mnt"));
    if (!mount.Mounted()) {
      why = "ntfs-3g mount not usable here";
      return;
    }
    const bool filled = fill(mount);
    if (!mount.Unmount() || !filled) why = "filling the volume failed";
  }
  testsupport::TempDir dir;
  std::string image;
  std::string why;
};

// A disk with a DOS partition table with one partition per fill, each
// holding a filled 16 MiB volume of 4 KiB clusters and listed by fls; then
// every volume's boot sector, the backup at its end and the partition
// entries are wiped.
class LostDisk {
 public:
  explicit LostDisk(const std::vector<TFill>& fills) {
    if (!HaveSleuthKit() || !testsupport::HaveProgram("sfdisk")) {
      why_ = "sfdisk or The Sleuth Kit missing";
      return;
    }
    std::string table;
    int64_t start = kPartitionStart;
    for (const TFill& fill : fills) {
      volumes_.push_back(std::make_unique<AnalysedVolume>(16, 4096, fill));
      if (!volumes_.back()->why.empty()) {
        why_ = volumes_.back()->why;
        return;
      }
      const int64_t sectors = static_cast<int64_t>(testsupport::ReadFileBytes(volumes_.back()->image).size() / 512);
      starts_.push_back(start);
      sectors_.push_back(sectors);
      table += "start=" + std::to_string(start) + ", size=" + std::to_string(sectors) + ", type=7\n";
      start += sectors + 2048;
    }
    image_ = dir_.File("disk.img");
    if (testsupport::Run({"truncate", "-s", std::to_string(start * 512), image_}) != 0 ||
        testsupport::Run({"sh", "-c", "printf '" + table + "' | sfdisk -q " + image_}) != 0) {
      why_ = "building the disk image failed";
      return;
    }
    const std::vector<uint8_t> zeros(512, 0);
    for (size_t i = 0; i < volumes_.size(); ++i) {
      const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(volumes_[i]->image);
      boots_.emplace_back(bytes.begin(), bytes.begin() + 512);
      if (!WriteAt(image_, starts_[i] * 512, bytes)) {
        why_ = "building the disk image failed";
        return;
      }
      entries_.push_back(TskEntries(image_, {"-o", std::to_string(starts_[i])}));
    }
    for (size_t i = 0; i < volumes_.size(); ++i)
      if (entries_[i].empty() || !WriteAt(image_, starts_[i] * 512, zeros) ||
          !WriteAt(image_, (starts_[i] + sectors_[i] - 1) * 512, zeros)) {
        why_ = "listing or wiping the disk image failed";
        return;
      }
    if (!WriteAt(image_, 446, std::vector<uint8_t>(64, 0))) why_ = "wiping the partition table failed";
  }
  const std::string& Why() const { return why_; }
  const std::string& Image() const { return image_; }
  const std::string& VolumeImage(size_t i = 0) const { return volumes_[i]->image; }
  int64_t Start(size_t i) const { return starts_[i]; }
  // What fls listed before the wipe.
  const std::map<std::string, TskEntry>& Entries(size_t i = 0) const { return entries_[i]; }
  // The volume's boot sector before the wipe.
  const std::vector<uint8_t>& Boot(size_t i = 0) const { return boots_[i]; }

 private:
  testsupport::TempDir dir_;
  std::vector<std::unique_ptr<AnalysedVolume>> volumes_;
  std::vector<int64_t> starts_, sectors_;
  std::string image_;
  std::string why_;
  std::vector<std::map<std::string, TskEntry>> entries_;
  std::vector<std::vector<uint8_t>> boots_;
};

const LostDisk& SharedLostDisk() {
  static LostDisk disk({FillTree});
  return disk;
}

// Feeds every sector of device through the scan loop to a new analyser
// with list as its drive list and stops it.
struct ScanResult {
  size_t sysFileLists = 0;
  int64_t filesFound = 0;
  int64_t dirsFound = 0;
};

ScanResult Scan(TDevice& device, TDriveList& list, bool rebuildFolders, IMessageBox* messages,
                TStatusDialog* dialog = nullptr) {
  TNTFSanalyser analyser(list, TNTFSanalyserOptions{rebuildFolders}, messages);
  uint32_t recordSize = 0;
  analyser.AnalyseSecStart(&device, recordSize);
  EXPECT_EQ(recordSize, 1024u);
  TNTFSScanAnalyser adapter(analyser, device);
  EXPECT_TRUE(RunScanLoop(device, TScanRange{0, device.TotalSec}, {&adapter}));
  ScanResult result{analyser.SysFileLists.size(), analyser.FilesFound, analyser.DirsFound};
  analyser.AnalyseSecStop(dialog);
  return result;
}

// Paths of a drive's tree with sizes (folders -1).
std::map<std::string, int64_t> Listing(TCustomDirectory* folder) {
  std::map<std::string, int64_t> out;
  testsupport::WalkShownTree(folder, [&](TCustomItem* item, const std::string& path) {
    out[path] = item->AsFile() ? item->AsFile()->Size : -1;
  });
  return out;
}

std::map<std::string, int64_t> FlsListing(const std::map<std::string, TskEntry>& entries) {
  std::map<std::string, int64_t> out;
  for (const auto& [path, e] : entries) out[path] = e.folder ? -1 : e.size;
  return out;
}

// The entries of want that have is lacks or holds otherwise, for messages.
std::string Missing(const std::map<std::string, int64_t>& want, const std::map<std::string, int64_t>& is) {
  std::string out;
  for (const auto& [path, size] : want) {
    const auto it = is.find(path);
    if (it == is.end() || it->second != size) out += " " + path + "(" + std::to_string(size) + ")";
  }
  return out;
}

struct LostDiskCase {
  const char* name;
  bool rebuildFolders;
};

void PrintTo(const LostDiskCase& c, std::ostream* os) { *os << c.name; }

class NtfsLostDisk : public ::testing::TestWithParam<LostDiskCase> {
 protected:
  void SetUp() override {
    if (!SharedLostDisk().Why().empty()) GTEST_SKIP() << SharedLostDisk().Why();
    device_ = std::make_unique<FileDevice>(SharedLostDisk().Image());
    list_ = std::make_unique<TDriveList>();
    result_ = Scan(*device_, *list_, GetParam().rebuildFolders, &messages_, &dialog_);
  }
  void TearDown() override { list_.reset(); }

  testsupport::RecordingMessageBox messages_;
  TStatusDialog dialog_;
  std::unique_ptr<TDevice> device_;
  std::unique_ptr<TDriveList> list_;
  ScanResult result_;
};

TEST_P(NtfsLostDisk, RebuildsBothDrives) {
  EXPECT_TRUE(messages_.boxes.empty());
  EXPECT_EQ(result_.sysFileLists, 1u);
  ASSERT_EQ(list_->Count(), 2);
  TCustomDrive* rebuilt = list_->Items(0);
  TCustomDrive* found = list_->Items(1);
  EXPECT_EQ(Utf16ToUtf8(rebuilt->Name), std::string(kLabel) + " (1.1) NTFS (rebuilt)");
  EXPECT_EQ(rebuilt->Flags, static_cast<uint32_t>(dfBootSectorRebuilt));
  EXPECT_EQ(rebuilt->PartOfs, kPartitionStart);
  EXPECT_EQ(found->Flags, static_cast<uint32_t>(dfAssembledFromFolders));
  EXPECT_EQ(found->PartOfs, kPartitionStart);
  int64_t folders = 0, files = 0;
  found->RootDir->getitemscount(folders, files, true);
  EXPECT_EQ(Utf16ToUtf8(found->Name),
            std::string(kLabel) + " (2.2) NTFS (rebuilt), " + std::to_string(files) + " Files");
  // The dialog shows the last step: the merge, or the assigning of records.
  EXPECT_EQ(Utf16ToUtf8(dialog_.Caption()), "Full scan - Please wait...");
  if (GetParam().rebuildFolders) {
    EXPECT_EQ(Utf16ToUtf8(dialog_.Line(1)), "Phase 2 of 2");
    EXPECT_EQ(Utf16ToUtf8(dialog_.Line(2)),
              "Drive: " + Utf16ToUtf8(found->Name.substr(0, found->Name.find(u','))) + ")");
  } else {
    EXPECT_EQ(Utf16ToUtf8(dialog_.Line(0)), "Building drives...");
  }
}

TEST_P(NtfsLostDisk, RebuiltBootSectorDriveListsWhatFlsListed) {
  ASSERT_GE(list_->Count(), 1);
  const auto ours = Listing(list_->Items(0)->RootDir.get());
  const auto theirs = FlsListing(SharedLostDisk().Entries());
  EXPECT_EQ(Missing(theirs, ours), "");
  EXPECT_EQ(Missing(ours, theirs), "");
}

TEST_P(NtfsLostDisk, FoundRecordsDriveHoldsEveryFile) {
  ASSERT_EQ(list_->Count(), 2);
  TCustomDirectory* root = list_->Items(1)->RootDir.get();
  const auto ours = Listing(root);
  const auto theirs = FlsListing(SharedLostDisk().Entries());
  // The placeholders of the folders fls lists: merged into their folders
  // when the structure is rebuilt, kept otherwise.
  std::set<std::string> placeholders;
  for (size_t i = 0; i < root->ChildCount(); ++i) placeholders.insert(Utf16ToUtf8(root->Child(i)->Name));
  for (const auto& [path, e] : SharedLostDisk().Entries()) {
    if (!e.folder || path.find('/') == std::string::npos) continue;
    const std::string name = "MFT " + std::to_string(std::stoll(e.inode));
    EXPECT_EQ(placeholders.count(name), GetParam().rebuildFolders ? 0u : 1u) << path << " " << name;
  }
  if (GetParam().rebuildFolders) {
    // The folders merged into one tree below the root folder's placeholder.
    std::map<std::string, int64_t> below;
    const std::string top = "(Root) MFT 5/";
    for (const auto& [path, size] : ours)
      if (path.rfind(top, 0) == 0) below[path.substr(top.size())] = size;
    EXPECT_EQ(Missing(theirs, below), "");
  } else {
    // Each record right under the placeholder of its parent (deeper items
    // come from reading found folders), with its size.
    std::set<std::string> names;
    for (const auto& [path, size] : ours)
      if (std::count(path.begin(), path.end(), '/') == 1)
        names.insert(path.substr(path.rfind('/') + 1) + ":" + std::to_string(size));
    for (const auto& [path, size] : theirs)
      EXPECT_TRUE(names.count(path.substr(path.rfind('/') + 1) + ":" + std::to_string(size))) << path;
    for (size_t i = 0; i < root->ChildCount(); ++i)
      EXPECT_EQ(Utf16ToUtf8(root->Child(i)->Name).rfind("MFT ", 0) == 0 ||
                    Utf16ToUtf8(root->Child(i)->Name) == "(Root) MFT 5",
                true)
          << Utf16ToUtf8(root->Child(i)->Name);
  }
  EXPECT_EQ(result_.filesFound + result_.dirsFound > 0, true);
}

TEST_P(NtfsLostDisk, FoundFileReadsItsBytes) {
  ASSERT_EQ(list_->Count(), 2);
  TCustomFile* big = nullptr;
  testsupport::WalkShownTree(list_->Items(1)->RootDir.get(), [&](TCustomItem* item, const std::string&) {
    if (item->AsFile() && item->Name == u"bottom.bin") big = item->AsFile();
  });
  ASSERT_NE(big, nullptr);
  auto stream = big->CreateStream(true);
  ASSERT_NE(stream, nullptr);
  std::vector<uint8_t> bytes(70000);
  ASSERT_EQ(stream->Read(bytes.data(), static_cast<int64_t>(bytes.size())), 70000);
  EXPECT_EQ(bytes, Pattern(70000, 4));
}

INSTANTIATE_TEST_SUITE_P(FolderStructure, NtfsLostDisk,
                         ::testing::Values(LostDiskCase{"Rebuilt", true}, LostDiskCase{"AsFound", false}),
                         [](const ::testing::TestParamInfo<LostDiskCase>& info) { return info.param.name; });

// The names of the items right under the placeholders of a found-records
// drive (deeper items come from reading found folders).
std::set<std::string> FoundNames(TCustomDrive& drive) {
  std::set<std::string> names;
  for (const auto& [path, size] : Listing(drive.RootDir.get()))
    if (std::count(path.begin(), path.end(), '/') == 1) names.insert(path.substr(path.rfind('/') + 1));
  return names;
}

std::set<std::string> BaseNames(const std::map<std::string, TskEntry>& entries) {
  std::set<std::string> names;
  for (const auto& [path, e] : entries) names.insert(path.substr(path.rfind('/') + 1));
  return names;
}

TEST(NtfsAnalyserTwoVolumes, EachFoundRecordGoesToTheVolumeNearestBelowIt) {
  const LostDisk disk({FillTree, FillOther});
  if (!disk.Why().empty()) GTEST_SKIP() << disk.Why();
  FileDevice device(disk.Image());
  TDriveList list;
  testsupport::RecordingMessageBox messages;
  const ScanResult result = Scan(device, list, false, &messages);
  EXPECT_EQ(result.sysFileLists, 2u);
  // The two rebuilt boot sectors first, then the two drives of found records.
  ASSERT_EQ(list.Count(), 4);
  for (size_t v = 0; v < 2; ++v) {
    TCustomDrive* rebuilt = list.Items(static_cast<int>(v));
    TCustomDrive* found = list.Items(static_cast<int>(2 + v));
    EXPECT_EQ(rebuilt->PartOfs, disk.Start(v));
    EXPECT_EQ(found->PartOfs, disk.Start(v));
    EXPECT_EQ(Missing(FlsListing(disk.Entries(v)), Listing(rebuilt->RootDir.get())), "") << "volume " << v;
    const std::set<std::string> names = FoundNames(*found), own = BaseNames(disk.Entries(v));
    for (const std::string& name : own) EXPECT_TRUE(names.count(name)) << "volume " << v << ": " << name;
    for (const std::string& name : BaseNames(disk.Entries(1 - v))) {
      if (!own.count(name)) {
        EXPECT_FALSE(names.count(name)) << "volume " << v << ": " << name;
      }
    }
  }
}

// Clusters of the lost volume copied alone onto an empty device.
struct ClustersCase {
  const char* name;
  // Which clusters: the MFT mirror's, or the MFT's first two.
  bool mirror;
  size_t sysFileLists;
};

void PrintTo(const ClustersCase& c, std::ostream* os) { *os << c.name; }

class NtfsSystemRecords : public ::testing::TestWithParam<ClustersCase> {};

TEST_P(NtfsSystemRecords, OnlyAWholeMFTStartIsRecorded) {
  if (!SharedLostDisk().Why().empty()) GTEST_SKIP() << SharedLostDisk().Why();
  const std::vector<uint8_t>& boot = SharedLostDisk().Boot();
  const int64_t lcn = static_cast<int64_t>(GetLE64(&boot[GetParam().mirror ? 56 : 48]));
  const size_t bytes = GetParam().mirror ? 4096 : 8192;
  const std::vector<uint8_t> volume = testsupport::ReadFileBytes(SharedLostDisk().VolumeImage());
  ASSERT_LE(static_cast<size_t>(lcn) * 4096 + bytes, volume.size());
  std::vector<uint8_t> image(1 << 20, 0);
  std::copy_n(volume.begin() + lcn * 4096, bytes, image.begin() + 65536);
  testsupport::MemoryDevice device(image);
  TDriveList list;
  testsupport::RecordingMessageBox messages;
  const ScanResult result = Scan(device, list, true, &messages);
  EXPECT_EQ(result.sysFileLists, GetParam().sysFileLists);
  EXPECT_EQ(list.Count(), 0);
  // The MFT's start alone shows no geometry: the user is asked to scan more.
  EXPECT_EQ(messages.boxes.size(), GetParam().sysFileLists);
}

INSTANTIATE_TEST_SUITE_P(Clusters, NtfsSystemRecords,
                         ::testing::Values(ClustersCase{"MirrorsFourRecords", true, 0},
                                           ClustersCase{"MFTsFirstEightRecords", false, 1}),
                         [](const ::testing::TestParamInfo<ClustersCase>& info) { return info.param.name; });

TEST(NtfsAnalyserSmallClusters, AsksForALargerArea) {
  AnalysedVolume volume(8, 512);
  if (!volume.why.empty()) GTEST_SKIP() << volume.why;
  FileDevice device(volume.image);
  TDriveList list;
  testsupport::RecordingMessageBox messages;
  const ScanResult result = Scan(device, list, true, &messages);
  EXPECT_EQ(result.sysFileLists, 1u);
  EXPECT_EQ(list.Count(), 0);
  ASSERT_EQ(messages.boxes.size(), 1u);
  EXPECT_EQ(messages.boxes[0].text, kScanLargerArea);
}

// An empty volume has no record outside the system files, so no geometry is
// learnt from it; its boot sector gave it already, so nothing is missing.
TEST(NtfsAnalyserIntactVolume, KnownByItsBootSectorAsksForNoLargerArea) {
  AnalysedVolume volume(16, 4096, [](const NtfsMount&) { return true; });
  if (!volume.why.empty()) GTEST_SKIP() << volume.why;
  FileDevice device(volume.image);
  TDriveList list;
  ASSERT_EQ(list.AddDriveFromBootSec(&device, std::make_unique<TNTFSdrive>(), 0, 0, 0), nullptr);
  testsupport::RecordingMessageBox messages;
  const ScanResult result = Scan(device, list, true, &messages);
  EXPECT_EQ(result.sysFileLists, 1u);
  EXPECT_TRUE(messages.boxes.empty());
  EXPECT_EQ(list.Count(), 1);

  // The same volume unknown to the list still asks.
  TDriveList empty;
  Scan(device, empty, true, &messages);
  ASSERT_EQ(messages.boxes.size(), 1u);
  EXPECT_EQ(messages.boxes[0].text, kScanLargerArea);
}

// The boot-sector values of record and index-block sizes.
struct AnalyserBootCase {
  const char* name;
  uint32_t secPerFileRecord, secPerIndexBlock, spc;
  uint32_t fileRecordValue, indexBlockValue;
};

void PrintTo(const AnalyserBootCase& c, std::ostream* os) { *os << c.name; }

class NtfsBuildBootSector : public ::testing::TestWithParam<AnalyserBootCase> {};

TEST_P(NtfsBuildBootSector, WritesTheGeometry) {
  const AnalyserBootCase& c = GetParam();
  std::array<uint8_t, 512> boot;
  boot.fill(0xCC);
  TNTFSanalyser::BuildBootSector(boot, 123456789, c.secPerIndexBlock, c.secPerFileRecord, 77, 4, c.spc);
  EXPECT_EQ(GetLE16(&boot[11]), 512);
  EXPECT_EQ(boot[13], c.spc);
  EXPECT_EQ(GetLE64(&boot[40]), 123456789u);
  EXPECT_EQ(GetLE64(&boot[48]), 4u);
  EXPECT_EQ(GetLE64(&boot[56]), 77u);
  EXPECT_EQ(GetLE32(&boot[64]), c.fileRecordValue);
  EXPECT_EQ(GetLE32(&boot[68]), c.indexBlockValue);
  EXPECT_EQ(boot[0], 0);
  EXPECT_EQ(boot[511], 0);
}

INSTANTIATE_TEST_SUITE_P(Geometries, NtfsBuildBootSector,
                         ::testing::Values(AnalyserBootCase{"FourKiBClusters", 2, 8, 8, 0xF6, 1},
                                           AnalyserBootCase{"RecordOfOneSector", 1, 8, 8, 0xF7, 1},
                                           AnalyserBootCase{"IndexBlocksOfTwoClusters", 2, 16, 8, 0xF6, 2},
                                           AnalyserBootCase{"NoSectorsPerCluster", 2, 8, 0, 0, 0},
                                           AnalyserBootCase{"NoRecordSize", 0, 0, 8, 0, 0}),
                         [](const ::testing::TestParamInfo<AnalyserBootCase>& info) { return info.param.name; });

// Geometries seen per window, in the order seen: (first sector, sightings).
struct DriveInfoCase {
  const char* name;
  std::vector<std::pair<int64_t, int64_t>> seen;
  int64_t sector;
  // Index into seen of the expected answer; -1 for none.
  int expected;
};

void PrintTo(const DriveInfoCase& c, std::ostream* os) { *os << c.name; }

class NtfsDriveInfoForSector : public ::testing::TestWithParam<DriveInfoCase> {};

TEST_P(NtfsDriveInfoForSector, PicksTheGeometry) {
  const DriveInfoCase& c = GetParam();
  TDriveList list;
  TNTFSanalyser analyser(list);
  for (const auto& [first, sightings] : c.seen) {
    NTFSDRIVEINFO info;
    info.secperclus = 8;
    info.SecPerFileRecord = static_cast<uint32_t>(analyser.DriveInfos.size() + 1);
    info.FirstSector = first;
    info.Sightings = sightings;
    analyser.DriveInfos.push_back(info);
  }
  const NTFSDRIVEINFO* got = analyser.DriveInfoForSector(c.sector);
  if (c.expected < 0) {
    EXPECT_EQ(got, nullptr);
  } else {
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->SecPerFileRecord, static_cast<uint32_t>(c.expected + 1));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, NtfsDriveInfoForSector,
    ::testing::Values(DriveInfoCase{"None", {}, 100, -1},
                      DriveInfoCase{"FirstAfterTheSector", {{50, 9}, {200, 1}, {300, 1}}, 100, 1},
                      DriveInfoCase{"FollowedWhileSeenMoreOften", {{200, 1}, {300, 2}, {400, 5}, {500, 1}}, 100, 2},
                      DriveInfoCase{"NoneAfterGivesTheBest", {{50, 3}, {60, 7}, {70, 2}}, 100, 1},
                      DriveInfoCase{"BestTakesTheLaterOnATie", {{50, 4}, {60, 4}}, 100, 1}),
    [](const ::testing::TestParamInfo<DriveInfoCase>& info) { return info.param.name; });

// An INDX block of 4096 bytes holding the entries, protected by an update
// sequence as a volume stores it.
std::vector<uint8_t> IndxBlock(const std::vector<std::vector<uint8_t>>& entries) {
  std::vector<uint8_t> b(4096, 0);
  std::memcpy(b.data(), "INDX", 4);
  Put16(b, 4, 40);
  Put16(b, 6, 9);
  size_t pos = 64;
  for (const auto& e : entries) {
    std::memcpy(b.data() + pos, e.data(), e.size());
    pos += e.size();
  }
  Put32(b, 24, 40);
  Put32(b, 28, static_cast<uint32_t>(pos - 24));
  Put32(b, 32, 4096 - 24);
  Put16(b, 40, 0x0A0B);
  for (size_t k = 1; k <= 8; ++k) {
    b[40 + 2 * k] = b[512 * k - 2];
    b[40 + 2 * k + 1] = b[512 * k - 1];
    Put16(b, 512 * k - 2, 0x0A0B);
  }
  return b;
}

std::vector<uint8_t> FileEntry(uint64_t reference, const std::u16string& name) {
  return IndexEntry(reference, FileNameValue(name, nsWin32), 0);
}

struct IndxCase {
  const char* name;
  std::vector<std::vector<uint8_t>> entries;
  bool isBlock;
  uint32_t entries_counted;
};

void PrintTo(const IndxCase& c, std::ostream* os) { *os << c.name; }

class NtfsIsINDXBlock : public ::testing::TestWithParam<IndxCase> {};

TEST_P(NtfsIsINDXBlock, CountsEntriesToAProperEnd) {
  const std::vector<uint8_t> block = IndxBlock(GetParam().entries);
  const std::vector<uint8_t> before = block;
  uint32_t entries = 99;
  EXPECT_EQ(TNTFSanalyser::IsINDXBlock(block.data(), block.size(), entries), GetParam().isBlock);
  EXPECT_EQ(entries, GetParam().entries_counted);
  // The fix-up is made in a copy.
  EXPECT_EQ(block, before);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, NtfsIsINDXBlock,
    ::testing::Values(IndxCase{"EndsWithTheLastEntry",
                               {FileEntry(64, u"a.txt"), FileEntry(65, u"b.txt"), FileEntry(66, u"c.txt"),
                                IndexEntry(0, {}, 2)},
                               true,
                               3},
                      IndxCase{"EndsAtAZeroReference", {FileEntry(64, u"a.txt"), FileEntry(0, u"b.txt")}, true, 1},
                      IndxCase{"OnlyTheLastEntry", {IndexEntry(0, {}, 2)}, false, 0},
                      IndxCase{"RunsOffItsArea", {FileEntry(64, u"a.txt"), FileEntry(65, u"b.txt")}, false, 2}),
    [](const ::testing::TestParamInfo<IndxCase>& info) { return info.param.name; });

}  // namespace
