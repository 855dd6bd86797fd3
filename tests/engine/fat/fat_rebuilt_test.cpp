// The FAT lost-volume scan over volumes of shapes it did not choose: every
// sector size a FAT volume may have, intact and with its boot sector wiped,
// and volumes of every FAT type, cluster size and root size whose boot
// sector is gone, with and without a label. What a rebuilt drive saves is
// compared with icat of the intact image; a file it rates good must hold its
// own bytes.
#include <gtest/gtest.h>

#include <set>

#include "engine/detect/devicescan.h"
#include "fatscanfixture.h"

using namespace fattest;

namespace {

// The file rows of a drive: path (upper case) -> file, with its condition
// worked out.
std::map<std::string, TFATFile*> RatedFiles(TCustomDrive& drive) {
  std::map<std::string, TFATFile*> files;
  for (const auto& [path, item] : Paths(drive.RootDir.get()))
    if (auto* file = dynamic_cast<TFATFile*>(item)) {
      file->UpdateCondition();
      files[path] = file;
    }
  return files;
}

// Checks that every file the drive rates good saves the bytes icat gives
// for the file of that path (by its name for files found in lost folders);
// returns how many good files it saved.
int CheckGoodFilesSaveTheirBytes(TCustomDrive& drive, const std::string& intact,
                                 const std::map<std::string, std::string>& tsk, const testsupport::TempDir& dir) {
  int good = 0;
  const std::string saved = dir.File("saved");
  testsupport::Run({"mkdir", "-p", saved});
  SaveContext.ReplaceAll = true;
  for (const auto& [path, file] : RatedFiles(drive)) {
    if (file->Condition != icGood) continue;
    std::string inode;
    for (const auto& [tskPath, tskInode] : tsk)
      if (AsciiUpper(tskPath) == path || path.ends_with("/" + AsciiUpper(tskPath.substr(tskPath.rfind('/') + 1))))
        inode = tskInode;
    if (inode.empty()) continue;
    EXPECT_EQ(SavedBytes(file, saved), TskBytesAt(intact, 0, inode))
        << path << " of " << Utf16ToUtf8(drive.Name) << " is rated good";
    ++good;
  }
  SaveContext.ReplaceAll = false;
  return good;
}

// ---------------------------------------------------------------------------
// Sector sizes.

struct SectorSizeCase {
  std::string name;
  const char* fat;
  uint16_t sectorSize;
  bool wiped;
};
void PrintTo(const SectorSizeCase& c, std::ostream* os) { *os << c.name; }

class FATScanSectorSizeTest : public ::testing::TestWithParam<SectorSizeCase> {};

TEST_P(FATScanSectorSizeTest, ScansAndReadsTheVolume) {
  if (!HaveFatTools() || !HaveSleuthKit()) GTEST_SKIP() << "dosfstools, mtools or sleuthkit missing";
  const SectorSizeCase& c = GetParam();
  const int64_t bytes = c.sectorSize;
  // FAT32 needs 65525 clusters of one sector; FAT12 and FAT16 a few
  // thousand.
  const int64_t sectors = std::string(c.fat) == "32" ? 68000 : std::string(c.fat) == "16" ? 6000 : 2000;
  testsupport::TempDir dir;
  const std::string image = dir.File("v.img");
  ASSERT_EQ(testsupport::Run({"truncate", "-s", std::to_string(sectors * bytes), image}), 0);
  ASSERT_EQ(testsupport::Run({"mkfs.fat", "-F", c.fat, "-S", std::to_string(bytes), "-s", "1", "-n", "SECTORS",
                              image}),
            0);
  // The first file chains more than 32 clusters in the FAT's first sector.
  ASSERT_TRUE(PutFile(dir, image, "::/BIG.BIN", 40 * bytes + 100, 1));
  ASSERT_EQ(Mtools("mmd", image, {"::/SUB"}), 0);
  ASSERT_TRUE(PutFile(dir, image, "::/SUB/NOTE.TXT", 3 * bytes + 7, 2));
  ASSERT_TRUE(PutFile(dir, image, "::/SMALL.TXT", 100, 3));
  const auto tsk = TskFilesAt(image, 0);
  ASSERT_EQ(tsk.size(), 3u);
  const std::string intact = dir.File("intact.img");
  ASSERT_EQ(testsupport::Run({"cp", "--sparse=always", image, intact}), 0);
  const int64_t perSector = bytes / 512;
  if (c.wiped) {
    Zero(image, 0, perSector);
    // The backup boot sector of FAT32.
    Zero(image, 6 * perSector, perSector);
  }

  // The full scan as the drive dialog runs it: boot sectors and the FAT
  // analyser.
  FileDevice device(image, c.sectorSize);
  TDriveList drives;
  TDeviceScanSwitches switches;
  switches.FindNTFSData = switches.FindLostFiles = false;
  auto analysers = CreateDeviceScanAnalysers(switches, drives, nullptr);
  std::vector<TScanAnalyser*> run;
  for (auto& analyser : analysers) run.push_back(analyser.get());
  ASSERT_EQ(FindLostDrives(device, drives, 0, device.TotalSec - 1, run).End, TScanEnd::Completed);
  // Every drive's good files hold their bytes; some drive reads them all.
  int most = 0;
  for (int i = 0; i < drives.Count(); ++i)
    most = std::max(most, CheckGoodFilesSaveTheirBytes(*drives.Items(i), intact, tsk, dir));
  EXPECT_EQ(most, 3);
  if (c.wiped) return;
  // The boot sector's own drive reads and rates every file.
  TCustomDrive* found = nullptr;
  for (int i = 0; i < drives.Count(); ++i)
    if (drives.Items(i)->PartOfs == 0 && !(drives.Items(i)->Flags & dfBootSectorRebuilt)) found = drives.Items(i);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(Utf16ToUtf8(found->GetFileSystemName()), std::string("FAT") + c.fat);
  EXPECT_EQ(CheckGoodFilesSaveTheirBytes(*found, intact, tsk, dir), 3);
}

std::vector<SectorSizeCase> SectorSizeCases() {
  std::vector<SectorSizeCase> cases;
  for (const char* bits : {"12", "16", "32"})
    for (uint16_t size : {512, 1024, 2048, 4096})
      for (bool wiped : {false, true})
        cases.push_back({std::string("fat") + bits + "_" + std::to_string(size) + (wiped ? "_wiped" : "_intact"), bits,
                         size, wiped});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Volumes, FATScanSectorSizeTest, ::testing::ValuesIn(SectorSizeCases()),
                         [](const ::testing::TestParamInfo<SectorSizeCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Volumes of every shape whose boot sector is gone.

struct RebuiltCase {
  const char* name;
  const char* fat;
  int secPerClus;
  int sizeMiB;
  // Volume label; nullptr for none.
  const char* label;
  // Root records (0: what mkfs.fat chooses).
  int rootEntries;
  // Whether the root holds a folder (its "." record tells the data start).
  bool subfolder;
  // Whether the volume shows its geometry, so every file is rated good.
  bool measured;
};
void PrintTo(const RebuiltCase& c, std::ostream* os) { *os << c.name; }

class FATRebuiltDriveTest : public ::testing::TestWithParam<RebuiltCase> {};

TEST_P(FATRebuiltDriveTest, RatesGoodOnlyFilesItReadsRight) {
  if (!HaveFatTools() || !HaveSleuthKit()) GTEST_SKIP() << "dosfstools, mtools or sleuthkit missing";
  const RebuiltCase& c = GetParam();
  testsupport::TempDir dir;
  const std::string image = dir.File("v.img");
  ASSERT_EQ(testsupport::Run({"truncate", "-s", std::to_string(c.sizeMiB) + "M", image}), 0);
  std::vector<std::string> mkfs = {"mkfs.fat", "-F", c.fat, "-S", "512", "-s", std::to_string(c.secPerClus)};
  if (c.label) mkfs.insert(mkfs.end(), {"-n", c.label});
  if (c.rootEntries) mkfs.insert(mkfs.end(), {"-r", std::to_string(c.rootEntries)});
  mkfs.push_back(image);
  ASSERT_EQ(testsupport::Run(mkfs), 0);
  // A one-byte file in cluster 2, one a byte over a power of two, and one
  // that chains more than 32 clusters in the FAT's first sector.
  const size_t cluster = 512u * static_cast<size_t>(c.secPerClus);
  ASSERT_TRUE(PutFile(dir, image, "::/ONE.BIN", 1, 11));
  ASSERT_TRUE(PutFile(dir, image, "::/MID.BIN", 65537, 12));
  ASSERT_TRUE(PutFile(dir, image, "::/BIG.BIN", 40 * cluster + 123, 13));
  if (c.subfolder) {
    ASSERT_EQ(Mtools("mmd", image, {"::/SUB"}), 0);
    ASSERT_TRUE(PutFile(dir, image, "::/SUB/INNER.BIN", 2 * cluster + 5, 14));
  }
  const auto tsk = TskFilesAt(image, 0);
  ASSERT_EQ(tsk.size(), c.subfolder ? 4u : 3u);
  std::string fsstat;
  ASSERT_EQ(testsupport::Run({"fsstat", image}, &fsstat), 0);
  const std::string intact = dir.File("intact.img");
  ASSERT_EQ(testsupport::Run({"cp", "--sparse=always", image, intact}), 0);
  Zero(image, 0, 1);
  // FAT32's backup boot sector.
  if (std::string(c.fat) == "32") Zero(image, 6, 1);

  FileDevice device(image);
  TDriveList drives;
  Scan(device, drives);
  TFATdrive* rebuilt = nullptr;
  for (int i = 0; i < drives.Count(); ++i) {
    auto* drive = dynamic_cast<TFATdrive*>(drives.Items(i));
    ASSERT_NE(drive, nullptr);
    // No drive reaches past the device, and its name has no NUL.
    EXPECT_LE(drive->PartOfs + drive->PartSectors, device.TotalSec) << Utf16ToUtf8(drive->Name);
    EXPECT_EQ(drive->Name.find(u'\0'), std::u16string::npos);
    if (!drive->RootDir->Children && !rebuilt) rebuilt = drive;
  }
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(Utf16ToUtf8(rebuilt->Name), std::string(c.label ? std::string(c.label) + " " : "") + "(1) FAT (rebuilt)");
  EXPECT_NE(fsstat.find("File System Type: " + Utf16ToUtf8(rebuilt->GetFileSystemName())), std::string::npos)
      << Utf16ToUtf8(rebuilt->GetFileSystemName());
  EXPECT_EQ(rebuilt->ClusterSizeUncertain, !c.measured);
  for (int i = 0; i < drives.Count(); ++i) {
    const int good = CheckGoodFilesSaveTheirBytes(*drives.Items(i), intact, tsk, dir);
    if (drives.Items(i) == rebuilt && c.measured) {
      EXPECT_EQ(good, static_cast<int>(tsk.size()));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, FATRebuiltDriveTest,
    ::testing::Values(
        // mkfs.fat rounds the root up to a whole cluster: 1024 records.
        RebuiltCase{"fat16_64_sectors_labelled", "16", 64, 256, "PROBE", 0, false, true},
        RebuiltCase{"fat16_64_sectors_unlabelled_folder", "16", 64, 256, nullptr, 0, true, true},
        RebuiltCase{"fat16_4_sectors_2048_records", "16", 4, 64, "WIDE", 2048, false, false},
        RebuiltCase{"fat16_4_sectors_2048_records_folder", "16", 4, 64, "WIDE", 2048, true, true},
        RebuiltCase{"fat16_1_sector_512_records_unlabelled", "16", 1, 16, nullptr, 512, false, true},
        RebuiltCase{"fat12_4_sectors_labelled", "12", 4, 8, "TWELVE", 0, false, true},
        RebuiltCase{"fat12_4_sectors_224_records_unlabelled_folder", "12", 4, 7, nullptr, 224, true, true},
        RebuiltCase{"fat12_128_sectors_folder", "12", 128, 64, "HUGE", 0, true, true},
        RebuiltCase{"fat12_16_sectors_unlabelled", "12", 16, 30, nullptr, 0, false, true},
        RebuiltCase{"fat32_1_sector_labelled", "32", 1, 40, "THIRTYTWO", 0, false, true},
        RebuiltCase{"fat32_8_sectors_unlabelled_folder", "32", 8, 300, nullptr, 0, true, true}),
    [](const ::testing::TestParamInfo<RebuiltCase>& info) { return std::string(info.param.name); });

}  // namespace
