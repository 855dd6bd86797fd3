// The FAT lost-volume scan: its sector tests, the boot sectors it rebuilds,
// the drives it makes from crafted folder sectors and, on a partitioned disk
// image whose partition table and boot sectors are wiped, the drives it
// rebuilds compared with The Sleuth Kit's view of the intact image.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <sstream>

#include "engine/detect/scanloop.h"
#include "engine/fat/fatlostvolumes.h"
#include "engine/fat/fatscananalyser.h"
#include "engine/model/drivelist.h"
#include "engine/model/savechain.h"
#include "engine/model/savecontext.h"
#include "fatscanfixture.h"

using namespace fattest;

namespace {

void Put16At(uint8_t* b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32At(uint8_t* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A first FAT sector of that type: media 0xF8, then `chained` clusters from
// cluster 2 on, each pointing at the next.
std::vector<uint8_t> FATSector(uint8_t type, int chained) {
  std::vector<uint8_t> s(512);
  auto set = [&](uint32_t n, uint32_t v) {
    if (type == ftFAT32) {
      Put32At(s.data(), n * 4, v);
    } else if (type == ftFAT16) {
      Put16At(s.data(), n * 2, static_cast<uint16_t>(v));
    } else {
      const size_t at = n + n / 2;
      uint16_t word = static_cast<uint16_t>(s[at] | (s[at + 1] << 8));
      word = (n & 1) ? static_cast<uint16_t>((word & 0x000F) | (v << 4)) : static_cast<uint16_t>((word & 0xF000) | v);
      Put16At(s.data(), at, word);
    }
  };
  const uint32_t full = type == ftFAT32 ? 0x0FFFFFFF : type == ftFAT16 ? 0xFFFF : 0xFFF;
  set(0, (full & ~0xFFu) | 0xF8);
  set(1, full);
  for (int i = 0; i < chained; ++i) set(2 + i, 3 + i);
  set(2 + chained, full);
  return s;
}

// An 11-byte short name record.
void PutRecord(uint8_t* at, const char* name11, uint8_t attr, uint32_t cluster, uint32_t size) {
  std::memcpy(at, name11, 11);
  at[11] = attr;
  Put16At(at, 20, static_cast<uint16_t>(cluster >> 16));
  Put16At(at, 26, static_cast<uint16_t>(cluster));
  Put32At(at, 28, size);
}

// A folder sector beginning with "." (own) and ".." (parent), then the
// given records.
struct Rec {
  const char* name11;
  uint8_t attr;
  uint32_t cluster;
  uint32_t size;
};
void PutFolder(std::vector<uint8_t>& image, int64_t sector, uint32_t own, uint32_t parent,
               const std::vector<Rec>& records = {}) {
  uint8_t* at = image.data() + sector * 512;
  PutRecord(at, ".          ", kFATAttrDirectory, own, 0);
  PutRecord(at + 32, "..         ", kFATAttrDirectory, parent, 0);
  for (size_t i = 0; i < records.size(); ++i)
    PutRecord(at + 64 + i * 32, records[i].name11, records[i].attr, records[i].cluster, records[i].size);
}

// ---------------------------------------------------------------------------
// Sector tests and boot sectors.

struct FATTableCase {
  const char* name;
  uint8_t type;
  int chained;
  bool found;
};
void PrintTo(const FATTableCase& c, std::ostream* os) { *os << c.name; }

class FATTableTest : public ::testing::TestWithParam<FATTableCase> {};

TEST_P(FATTableTest, FindsFirstSectorsOfFATs) {
  const FATTableCase& c = GetParam();
  const auto sector = FATSector(c.type, c.chained);
  uint32_t highest = 0;
  uint8_t type = 0;
  bool media = false;
  EXPECT_TRUE(TFATAnalyser::IsFATStart(sector.data()));
  EXPECT_EQ(TFATAnalyser::DetectFATTable(sector.data(), 512, highest, type, media), c.found);
  if (c.found) {
    EXPECT_EQ(type, c.type);
    EXPECT_TRUE(media);
    EXPECT_EQ(highest, TFATAnalyser::ClassifyFATEntry(c.type, highest) == fekUsed ? 2u + c.chained : highest);
  }
}

// "chained" clusters give chained - 1 pairs of chained entries.
INSTANTIATE_TEST_SUITE_P(
    Tables, FATTableTest,
    ::testing::Values(FATTableCase{"fat16_40_entries", ftFAT16, 40, true},
                      FATTableCase{"fat16_32_pairs", ftFAT16, 33, false},
                      FATTableCase{"fat16_33_pairs", ftFAT16, 34, true}, FATTableCase{"fat12", ftFAT12, 60, true},
                      FATTableCase{"fat32", ftFAT32, 60, true}, FATTableCase{"fat32_too_few", ftFAT32, 20, false}),
    [](const ::testing::TestParamInfo<FATTableCase>& info) { return std::string(info.param.name); });

TEST(FATLostVolumeTests, FolderSectorTests) {
  std::vector<uint8_t> image(2 * 512);
  PutFolder(image, 0, 10, 3);
  uint32_t own = 0, parent = 0;
  EXPECT_TRUE(TFATAnalyser::IsDotDirectorySector(image.data(), own, parent));
  EXPECT_EQ(own, 10u);
  EXPECT_EQ(parent, 3u);
  // "." naming cluster 0 or 1 is no folder of the data area.
  PutFolder(image, 1, 1, 0);
  EXPECT_FALSE(TFATAnalyser::IsDotDirectorySector(image.data() + 512, own, parent));

  std::vector<uint8_t> root(512);
  PutRecord(root.data(), "DISK       ", kFATAttrVolumeLabel, 0, 0);
  EXPECT_TRUE(TFATAnalyser::HasLabelRecord(root.data()));
  root[11] = kFATAttrLongName;
  root[0] = 0x41;
  EXPECT_FALSE(TFATAnalyser::HasLabelRecord(root.data()));
}

TEST(FATLostVolumeTests, SectorsPerClusterGuessesFitTheBootSectorField) {
  EXPECT_EQ(TFATAnalyser::GuessSecPerClus(ftFAT12, 365), 2);
  EXPECT_EQ(TFATAnalyser::GuessSecPerClus(ftFAT12, 730), 1);
  EXPECT_EQ(TFATAnalyser::GuessSecPerClus(ftFAT12, 100000), 1);
  EXPECT_EQ(TFATAnalyser::GuessSecPerClus(ftFAT16, 0x30000), 4);
  EXPECT_EQ(TFATAnalyser::GuessSecPerClus(ftFAT16, 0xF00000), 128);
  EXPECT_EQ(TFATAnalyser::GuessSecPerClus(ftFAT16, 0x1800000), 128);
  EXPECT_EQ(TFATAnalyser::GuessSecPerClus(ftFAT16, 0x3000000), 0);
  EXPECT_EQ(TFATAnalyser::GuessSecPerClus(ftFAT32, 0x30000), 2);
  EXPECT_EQ(TFATAnalyser::GuessSecPerClus(ftFAT32, 0x5000000), 0);
}

TEST(FATLostVolumeTests, RebuiltBootSectorCountsEverySector) {
  const TFATBootSector fat16 = TFATAnalyser::BuildBootSector(5000, 2, 20, 0, 224, 4, ftFAT16, false);
  EXPECT_EQ(fat16.TotSec16(), 20055);
  EXPECT_EQ(fat16.TotSec32(), 0u);
  EXPECT_EQ(fat16.RootEntCnt(), 224);
  EXPECT_EQ(fat16.FATsz16(), 20);
  EXPECT_EQ(fat16.Media(), 0xF8);
  const TFATBootSector fat32 = TFATAnalyser::BuildBootSector(70000, 2, 547, 2, 0, 2, ftFAT32, true);
  EXPECT_EQ(fat32.TotSec16(), 0);
  EXPECT_EQ(fat32.TotSec32(), 547u * 2 + 1 + 140000);
  EXPECT_EQ(fat32.FATsz32(), 547u);
  EXPECT_EQ(fat32.RootClus(), 2u);
  EXPECT_EQ(fat32.Media(), 0xF0);
  // A cluster size the field cannot hold is capped.
  EXPECT_EQ(TFATAnalyser::BuildBootSector(10, 1, 1, 0, 16, 2048, ftFAT16, false).SecPerClus(), 128);
}

// ---------------------------------------------------------------------------
// Drives from crafted sectors.

// A device of 2000 sectors with a FAT16 at 10 (copy at 30, 10 bytes apart)
// and the folders of one volume: A at sector 1000 (cluster 10, in the root)
// lists B (cluster 14), whose folder lies at 1032.
testsupport::MemoryDevice CraftedVolume() {
  std::vector<uint8_t> image(2000 * 512);
  const auto fat = FATSector(ftFAT16, 60);
  std::memcpy(image.data() + 10 * 512, fat.data(), 512);
  std::memcpy(image.data() + 30 * 512, fat.data(), 512);
  for (int i = 0; i < 10; ++i) image[30 * 512 + 400 + i] ^= 0x5A;
  PutFolder(image, 1000, 10, 0, {{"SUBDIR     ", kFATAttrDirectory, 14, 0}, {"A       TXT", 0x20, 11, 100}});
  PutFolder(image, 1032, 14, 10, {{"B       TXT", 0x20, 15, 200}});
  return testsupport::MemoryDevice(std::move(image));
}

TEST(FATLostVolumeTests, DotFoldersGiveClusterSizeAndDataStart) {
  auto device = CraftedVolume();
  TDriveList drives;
  Scan(device, drives);
  ASSERT_EQ(drives.Count(), 1);
  auto* drive = static_cast<TFATdrive*>(drives.Items(0));
  EXPECT_EQ(drive->Flags & dfKindMask, static_cast<uint32_t>(dfBootSectorRebuilt));
  EXPECT_EQ(drive->PartOfs, 9);
  EXPECT_EQ(drive->PartOfs + drive->FirstDataSector, 936);
  EXPECT_EQ(drive->BootSector.SecPerClus(), 8);
  // The second copy raised the copy count.
  EXPECT_EQ(drive->BootSector.NumFATs(), 2);
  EXPECT_EQ(drive->FATtype, ftFAT16);
  EXPECT_NE(Utf16ToUtf8(drive->Name).find("FAT (rebuilt), 2 Files"), std::string::npos) << Utf16ToUtf8(drive->Name);
  // B's folder went into A in place of A's record of it, and took its name.
  const auto paths = Paths(drive->RootDir.get());
  EXPECT_TRUE(paths.count("CLUSTER 0/CLUSTER 10/SUBDIR/B.TXT")) << ::testing::PrintToString(paths);
  EXPECT_TRUE(paths.count("CLUSTER 0/CLUSTER 10/A.TXT"));
  EXPECT_EQ(paths.size(), 5u) << ::testing::PrintToString(paths);
}

TEST(FATLostVolumeTests, WithoutTreeRebuildTheFoldersStayGroupedByParent) {
  auto device = CraftedVolume();
  TDriveList drives;
  TFATLostVolumeOptions options;
  options.RebuildFolderStruc = false;
  Scan(device, drives, options);
  ASSERT_EQ(drives.Count(), 1);
  const auto paths = Paths(drives.Items(0)->RootDir.get());
  EXPECT_TRUE(paths.count("CLUSTER 10/CLUSTER 14/B.TXT")) << ::testing::PrintToString(paths);
  EXPECT_TRUE(paths.count("CLUSTER 0/CLUSTER 10/SUBDIR"));
}

TEST(FATLostVolumeTests, PairsOfImpossibleClusterSizesAndLonelyFoldersMakeNoDrive) {
  std::vector<uint8_t> image(2000 * 512);
  PutFolder(image, 1000, 10, 0);
  PutFolder(image, 1003, 11, 0);  // three sectors per cluster
  PutFolder(image, 1500, 400, 0);
  testsupport::MemoryDevice device(std::move(image));
  TDriveList drives;
  Scan(device, drives);
  EXPECT_EQ(drives.Count(), 0);
}

TEST(FATLostVolumeTests, FoldersThatNameEachOtherAsParentEndAsAFiniteTree) {
  std::vector<uint8_t> image(2000 * 512);
  PutFolder(image, 1000, 10, 12, {{"X       TXT", 0x20, 20, 1}});
  PutFolder(image, 1016, 12, 10, {{"Y       TXT", 0x20, 21, 1}});
  testsupport::MemoryDevice device(std::move(image));
  TDriveList drives;
  Scan(device, drives);
  ASSERT_EQ(drives.Count(), 1);
  const auto paths = Paths(drives.Items(0)->RootDir.get());
  int files = 0;
  for (const auto& [path, item] : paths) files += item->AsFile() ? 1 : 0;
  EXPECT_EQ(files, 2) << ::testing::PrintToString(paths);
}

struct PruneCase {
  const char* name;
  int volumes;
  int kept;
};
void PrintTo(const PruneCase& c, std::ostream* os) { *os << c.name; }

class FATPruneTest : public ::testing::TestWithParam<PruneCase> {};

// Each volume is a pair of folders 8 sectors apart (clusters 10 and 11) at
// its own place: one drive each, whose Root holds one group.
TEST_P(FATPruneTest, ManyDrivesWithSmallRootsAreDropped) {
  const int volumes = GetParam().volumes;
  std::vector<uint8_t> image(static_cast<size_t>(volumes) * 100 * 512 + 512 * 100);
  for (int v = 0; v < volumes; ++v) {
    PutFolder(image, 100 + v * 100, 10, 0);
    PutFolder(image, 108 + v * 100, 11, 0);
  }
  testsupport::MemoryDevice device(std::move(image));
  TDriveList drives;
  Scan(device, drives);
  EXPECT_EQ(drives.Count(), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Counts, FATPruneTest,
                         ::testing::Values(PruneCase{"at_the_limit", 128, 128}, PruneCase{"above_it", 130, 0}),
                         [](const ::testing::TestParamInfo<PruneCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Wiped partitioned disks.

struct LostVolume {
  const char* name;
  int64_t start;
  int64_t sectors;
  std::vector<std::string> mkfs;
  // Sectors wiped at the volume's start: the boot sector, for FAT32 with
  // its backup at 6.
  int64_t wiped;
};

bool FillLostVolume(const testsupport::TempDir& dir, const std::string& image, const LostVolume& v) {
  std::vector<std::string> argv = {"mkfs.fat", "--offset", std::to_string(v.start)};
  argv.insert(argv.end(), v.mkfs.begin(), v.mkfs.end());
  argv.push_back(image);
  argv.push_back(std::to_string(v.sectors / 2));
  if (testsupport::Run(argv) != 0) return false;
  const std::string at = At(image, v.start);
  // The first file is long enough for the FAT's first sector to chain it.
  if (!PutFile(dir, at, "::/BIG.BIN", 100 * 1024, 1)) return false;
  if (Mtools("mmd", at, {"::/docs", "::/docs/deep", "::/pics"}) != 0) return false;
  return PutFile(dir, at, "::/Readme file.txt", 700, 2) && PutFile(dir, at, "::/docs/a.txt", 3000, 3) &&
         PutFile(dir, at, "::/docs/deep/A long name of a file.data", 9000, 4) &&
         PutFile(dir, at, "::/pics/x.bin", 5000, 5) && PutFile(dir, at, "::/docs/b.txt", 12000, 6);
}

struct DiskCase {
  const char* name;
  // Whether the first volume's root holds a label (without one, its root
  // is the first folder sector after its FAT).
  bool firstLabelled;
};
void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.name; }

class FATLostVolumeDiskTest : public ::testing::TestWithParam<DiskCase> {};

TEST_P(FATLostVolumeDiskTest, RebuildsTheVolumesOfAWipedDisk) {
  if (!HaveFatTools() || !HaveSleuthKit() || !testsupport::HaveProgram("sfdisk"))
    GTEST_SKIP() << "dosfstools, mtools, sfdisk or sleuthkit missing";
  const bool firstLabelled = GetParam().firstLabelled;
  std::vector<std::string> fat12 = {"-F", "12", "-s", "1", "-r", "224"};
  if (firstLabelled) fat12.insert(fat12.end(), {"-n", "TWELVE"});
  // Cluster sizes and root sizes as the scan guesses them for a disk of this
  // size: FAT12 1, FAT16 4, FAT32 2 sectors; 224 and 512 root records.
  const std::vector<LostVolume> volumes = {
      {"fat12", 2048, 3072, fat12, 1},
      {"fat16", 6144, 65536, {"-F", "16", "-s", "4", "-r", "512", "-n", "SIXTEEN"}, 1},
      {"fat32", 75776, 140000, {"-F", "32", "-s", "2", "-n", "THIRTYTWO"}, 8},
  };
  const int64_t totalSectors = 75776 + 140000 + 2048;
  testsupport::TempDir dir;
  const std::string image = dir.File("disk.img");
  ASSERT_EQ(testsupport::Run({"truncate", "-s", std::to_string(totalSectors * 512), image}), 0);
  testsupport::WriteFileText(dir.File("table"),
                             "label: dos\nunit: sectors\nstart=2048, size=3072, type=1\n"
                             "start=6144, size=65536, type=6\nstart=73728, size=142048, type=5\n"
                             "start=75776, size=140000, type=c\n");
  ASSERT_EQ(testsupport::Run(
                {"sh", "-c", "sfdisk -q --no-reread --no-tell-kernel \"$1\" < \"$2\"", "sh", image, dir.File("table")}),
            0);
  for (const LostVolume& v : volumes) ASSERT_TRUE(FillLostVolume(dir, image, v)) << v.name;

  std::map<std::string, std::map<std::string, std::string>> tsk;
  for (const LostVolume& v : volumes) {
    tsk[v.name] = TskFilesAt(image, v.start);
    ASSERT_EQ(tsk[v.name].size(), 6u) << v.name;
  }
  const std::string intact = dir.File("intact.img");
  ASSERT_EQ(testsupport::Run({"cp", "--sparse=always", image, intact}), 0);
  // The partition tables, and every boot sector with its FAT32 backup.
  Zero(image, 0, 1);
  Zero(image, 73728, 1);
  for (const LostVolume& v : volumes) Zero(image, v.start, v.wiped);

  FileDevice device(image);
  TDriveList drives;
  Scan(device, drives);

  const std::string saved = dir.File("saved");
  ASSERT_EQ(testsupport::Run({"mkdir", saved}), 0);
  SaveContext.ReplaceAll = true;
  for (const LostVolume& v : volumes) {
    SCOPED_TRACE(v.name);
    // The drive rebuilt from the FAT and its root lists what the intact
    // volume held, and saves it.
    TCustomDrive* fromRoot = nullptr;
    TCustomDrive* fromFolders = nullptr;
    for (int i = 0; i < drives.Count(); ++i) {
      TCustomDrive* d = drives.Items(i);
      if (d->PartOfs < v.start || d->PartOfs >= v.start + v.sectors) continue;
      (d->RootDir->Children ? fromFolders : fromRoot) = d;
    }
    // Without a label the first folder sector after the FAT is the root:
    // the drive is rebuilt when the next volume's FAT takes over.
    ASSERT_NE(fromRoot, nullptr);
    EXPECT_NE(Utf16ToUtf8(fromRoot->Name).find("FAT (rebuilt)"), std::string::npos);
    const auto ours = Paths(fromRoot->RootDir.get());
    for (const auto& [path, inode] : tsk[v.name]) {
      const auto it = ours.find(AsciiUpper(path));
      ASSERT_NE(it, ours.end()) << path << " in " << ::testing::PrintToString(ours);
      EXPECT_EQ(SavedBytes(it->second, saved), TskBytesAt(intact, v.start, inode)) << path;
    }
    // The drive assembled from the folders holds every file of a subfolder
    // below the found copy of its folder.
    ASSERT_NE(fromFolders, nullptr);
    const auto found = Paths(fromFolders->RootDir.get());
    for (const auto& [path, inode] : tsk[v.name]) {
      const size_t slash = path.find('/');
      if (slash == std::string::npos) continue;
      const std::string tail = "/" + AsciiUpper(path.substr(slash + 1));
      const auto it = std::find_if(found.begin(), found.end(), [&](const auto& entry) {
        return entry.first.size() > tail.size() && entry.first.ends_with(tail) && entry.second->AsFile();
      });
      ASSERT_NE(it, found.end()) << path << " in " << ::testing::PrintToString(found);
      EXPECT_EQ(SavedBytes(it->second, saved), TskBytesAt(intact, v.start, inode)) << path;
    }
  }
  SaveContext.ReplaceAll = false;
}

INSTANTIATE_TEST_SUITE_P(Disks, FATLostVolumeDiskTest,
                         ::testing::Values(DiskCase{"labelled", true}, DiskCase{"first_volume_unlabelled", false}),
                         [](const ::testing::TestParamInfo<DiskCase>& info) { return std::string(info.param.name); });

// A nearly empty volume on a larger disk whose partition table and boot
// sector are gone: no two folders measure the cluster size, and the disk's
// size says little about it; the root's files with their chains and the root's
// folders with their "." records do, so the rebuilt drive reads and saves its
// files. Where nothing can tell (the root's first sector lists only files of
// one cluster), the drive keeps its guess and no file it cannot vouch for is
// rated good. (A FAT12 or FAT16 root region of a size other than the usual
// 224 or 512 records is not measured.)
struct NearEmptyCase {
  const char* name;
  std::vector<std::string> mkfs;
  int64_t sectors;
  int64_t wiped;
  // Files in the order they are copied ("SUB/X.BIN" makes SUB first); the
  // FAT's first sector must chain more than 32 clusters.
  std::vector<std::pair<std::string, size_t>> files;
  // Whether the volume shows its cluster size.
  bool certain = true;
};
void PrintTo(const NearEmptyCase& c, std::ostream* os) { *os << c.name; }

class FATNearEmptyVolumeTest : public ::testing::TestWithParam<NearEmptyCase> {};

TEST_P(FATNearEmptyVolumeTest, RebuiltDriveSavesItsFiles) {
  if (!HaveFatTools() || !HaveSleuthKit() || !testsupport::HaveProgram("sfdisk"))
    GTEST_SKIP() << "dosfstools, mtools, sfdisk or sleuthkit missing";
  const NearEmptyCase& c = GetParam();
  constexpr int64_t kStart = 2048;
  testsupport::TempDir dir;
  const std::string image = dir.File("disk.img");
  ASSERT_EQ(testsupport::Run({"truncate", "-s", std::to_string((kStart + c.sectors + 8192) * 512), image}), 0);
  testsupport::WriteFileText(dir.File("table"), "label: dos\nunit: sectors\nstart=2048, size=" +
                                                    std::to_string(c.sectors) + ", type=c\n");
  ASSERT_EQ(testsupport::Run(
                {"sh", "-c", "sfdisk -q --no-reread --no-tell-kernel \"$1\" < \"$2\"", "sh", image, dir.File("table")}),
            0);
  std::vector<std::string> argv = {"mkfs.fat", "--offset", std::to_string(kStart), "-n", "NEAREMPTY"};
  argv.insert(argv.end(), c.mkfs.begin(), c.mkfs.end());
  argv.push_back(image);
  argv.push_back(std::to_string(c.sectors / 2));
  ASSERT_EQ(testsupport::Run(argv), 0);
  const std::string at = At(image, kStart);
  std::set<std::string> folders;
  uint32_t seed = 1;
  for (const auto& [path, size] : c.files) {
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
      if (folders.insert(path.substr(0, slash)).second) {
        ASSERT_EQ(Mtools("mmd", at, {"::/" + path.substr(0, slash)}), 0);
      }
    ASSERT_TRUE(PutFile(dir, at, "::/" + path, size, seed++)) << path;
  }
  const auto tsk = TskFilesAt(image, kStart);
  ASSERT_EQ(tsk.size(), c.files.size());
  const std::string intact = dir.File("intact.img");
  ASSERT_EQ(testsupport::Run({"cp", "--sparse=always", image, intact}), 0);
  Zero(image, 0, 1);
  Zero(image, kStart, c.wiped);

  FileDevice device(image);
  TDriveList drives;
  Scan(device, drives);
  TFATdrive* rebuilt = nullptr;
  for (int i = 0; i < drives.Count() && !rebuilt; ++i)
    if (drives.Items(i)->PartOfs >= kStart && drives.Items(i)->PartOfs < kStart + c.sectors)
      rebuilt = dynamic_cast<TFATdrive*>(drives.Items(i));
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(rebuilt->ClusterSizeUncertain, !c.certain);
  const std::string saved = dir.File("saved");
  ASSERT_EQ(testsupport::Run({"mkdir", saved}), 0);
  const auto ours = Paths(rebuilt->RootDir.get());
  SaveContext.ReplaceAll = true;
  for (const auto& [path, inode] : tsk) {
    const auto it = ours.find(AsciiUpper(path));
    if (c.certain) {
      ASSERT_NE(it, ours.end()) << path << " in " << ::testing::PrintToString(ours);
    }
    if (it == ours.end()) continue;
    auto* file = static_cast<TFATFile*>(it->second);
    file->UpdateCondition();
    // A file rated good holds its own bytes.
    if (c.certain || file->Condition == icGood) {
      EXPECT_EQ(SavedBytes(file, saved), TskBytesAt(intact, kStart, inode)) << path;
    }
  }
  SaveContext.ReplaceAll = false;
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, FATNearEmptyVolumeTest,
    ::testing::Values(
        NearEmptyCase{"fat16_2k_clusters", {"-F", "16", "-s", "4"}, 32768, 1, {{"BIG.BIN", 300000}, {"SMALL.TXT", 700}}},
        NearEmptyCase{"fat16_8k_clusters", {"-F", "16", "-s", "16"}, 65536, 1, {{"BIG.BIN", 300000}, {"SMALL.TXT", 700}}},
        NearEmptyCase{
            "fat12_2k_clusters", {"-F", "12", "-s", "4", "-r", "224"}, 8192, 1, {{"BIG.BIN", 300000}, {"SMALL.TXT", 700}}},
        NearEmptyCase{"fat32_4k_clusters", {"-F", "32", "-s", "8"}, 600000, 8, {{"BIG.BIN", 300000}, {"SMALL.TXT", 700}}},
        NearEmptyCase{"fat16_4k_clusters_multi_cluster_root_file",
                      {"-F", "16", "-s", "8"},
                      65536,
                      1,
                      {{"TINY.TXT", 100}, {"BIG.BIN", 300000}, {"SUB/NOTE.TXT", 5000}}},
        // Every file of the root fits in one cluster: its folder's "." tells.
        NearEmptyCase{"fat16_4k_clusters_one_small_root_file",
                      {"-F", "16", "-s", "8"},
                      65536,
                      1,
                      {{"TINY.TXT", 100}, {"SUB/BIG.BIN", 300000}, {"SUB/NOTE.TXT", 5000}}},
        NearEmptyCase{"fat32_4k_clusters_one_small_root_file",
                      {"-F", "32", "-s", "8"},
                      600000,
                      8,
                      {{"TINY.TXT", 100}, {"SUB/BIG.BIN", 300000}, {"SUB/DEEP/NOTE.TXT", 5000}}},
        // The long name pushes the large file's record out of the root's
        // first sector: nothing there tells the cluster size.
        NearEmptyCase{"fat16_4k_clusters_nothing_tells",
                      {"-F", "16", "-s", "8"},
                      65536,
                      1,
                      {{"TINY.TXT", 100}, {"A file whose long name fills the root's first sector " + std::string(120, 'x') + ".bin", 300000}},
                      false}),
    [](const ::testing::TestParamInfo<NearEmptyCase>& info) { return std::string(info.param.name); });

}  // namespace
