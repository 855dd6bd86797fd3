// The FAT drive: boot sector checks and corrections, geometry, FAT entries,
// the backup boot sector, labels and damaged chains.
#include <gtest/gtest.h>

#include "core/msgbox.h"
#include "engine/devices/deviceoptions.h"
#include "engine/fat/fatoptions.h"
#include "fatfixture.h"
#include "tests/support/scriptedprompts.h"

using namespace fattest;

namespace {

// Tests the FAT drive in two ways: some hand a boot sector filled in memory straight to
// CalcDriveInfo, others make an image with mkfs.fat, mostly fill it with mtools, sometimes patch
// or cut its bytes, and mount it. The mounted drive is then compared with the raw image bytes or
// with the tree listed from its root. FATOptions is global, so the fixture keeps a copy to put
// back after a test that changes it.
class FatVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFatTools()) GTEST_SKIP() << "dosfstools or mtools missing";
    saved_ = FATOptions;
  }
  void TearDown() override { FATOptions = saved_; }
  // The counter gives each image of a test a new name, since mkfs.fat -C will not write over an
  // existing file.
  std::string Make(int kib, std::vector<std::string> mkfs) {
    const std::string image = dir_.File("v" + std::to_string(n_++) + ".img");
    EXPECT_TRUE(MakeFat(image, kib, mkfs));
    return image;
  }
  testsupport::TempDir dir_;
  int n_ = 0;
  TFATOptions saved_;
};

TEST_F(FatVolumeTest, GeometryMatchesMkfs) {
  struct Case {
    std::vector<std::string> mkfs;
    int kib;
    uint8_t type;
  } cases[] = {{{"-F", "12"}, 1440, ftFAT12}, {{"-F", "16"}, 20000, ftFAT16}, {{"-F", "32", "-s", "1"}, 40000, ftFAT32}};
  for (const Case& c : cases) {
    const std::string image = Make(c.kib, c.mkfs);
    ASSERT_TRUE(PutFile(dir_, image, "::/X", 10, 1));  // an empty root does not mount
    MountedImage m = MountImage(image);
    ASSERT_TRUE(m.mounted);
    EXPECT_EQ(m.drive->FATtype, c.type);
    std::string out;
    testsupport::Run({"fsstat", image}, &out);
    // Cluster numbers start at 2, so the last of N clusters is N + 1: a volume of 100 clusters
    // uses 2 to 101.
    const std::string range = "Total Cluster Range: 2 - " + std::to_string(m.drive->CountOfClusters + 1);
    if (HaveSleuthKit()) {
      EXPECT_NE(out.find(range), std::string::npos) << out;
    }
    EXPECT_TRUE(m.drive->RootDir && m.drive->DeletedDir && m.drive->LostDir && m.drive->OtherLostDir &&
                m.drive->SearchedDir);
    EXPECT_FALSE(m.drive->Flags & dfNotMounted);
  }
}

TEST_F(FatVolumeTest, ClusterCountDecidesTheType) {
  struct Case {
    uint32_t clusters;
    uint8_t type;
  } cases[] = {{4084, ftFAT12}, {4085, ftFAT16}, {65524, ftFAT16}, {65525, ftFAT32}};
  for (const Case& c : cases) {
    testsupport::MemoryDevice device(std::vector<uint8_t>(512 * 64));
    TFATdrive drive;
    drive.Device = &device;
    TFATBootSector bs;
    bs.SetBytesPSec(512);
    bs.SetSecPerClus(1);
    bs.SetRsvdSecCnt(1);
    bs.SetNumFATs(2);
    bs.SetFATsz32(1);
    // One reserved sector and two FATs of one sector come before the data, and a cluster is one
    // sector, so the total is the count plus 3: 4087 sectors give 4084 clusters, the last FAT12
    // count.
    bs.SetTotSec32(1 + 2 + c.clusters);
    bs.SetRootClus(2);
    drive.CalcDriveInfo(bs, true);
    EXPECT_EQ(drive.FATtype, c.type) << c.clusters;
  }
}

TEST_F(FatVolumeTest, WrongBytesPerSectorAsksAndStillFails) {
  TDeviceOptionValues options;
  options.ignoreAllErrors = false;
  SetDeviceOptions(&options);
  // Either answer must lead to the same end: the field is set to 512, yet the call returns false.
  for (int answer : {mrYes, mrNo}) {
    testsupport::ScriptedPrompts prompts;
    prompts.AnswerMessageBox(answer);
    testsupport::MemoryDevice device(std::vector<uint8_t>(512 * 64));
    TFATdrive drive;
    drive.Device = &device;
    TFATBootSector bs;
    bs.SetBytesPSec(520);
    bs.SetSecPerClus(1);
    bs.SetNumFATs(2);
    bs.SetFATsz16(1);
    bs.SetTotSec16(60);
    EXPECT_FALSE(drive.CalcDriveInfo(bs, false));
    EXPECT_EQ(bs.BytesPSec(), 512);
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_NE(prompts.asked()[0].text.find(u"(520)"), std::u16string::npos);
  }
  SetDeviceOptions(nullptr);
}

// Every power of two up to 128 sectors per cluster at every sector size:
// 64 KiB clusters from common formatters, up to 512 KiB with 4 KiB sectors.
TEST_F(FatVolumeTest, ClusterSizesUpTo128SectorsAreAccepted) {
  struct Case {
    uint16_t bps;
    uint8_t spc;
  } cases[] = {{512, 64}, {512, 128}, {1024, 128}, {2048, 128}, {4096, 16}, {4096, 32}, {4096, 128}};
  for (const Case& c : cases) {
    testsupport::MemoryDevice device(std::vector<uint8_t>(4096 * 16), c.bps);
    TFATdrive drive;
    drive.Device = &device;
    TFATBootSector bs;
    bs.SetBytesPSec(c.bps);
    bs.SetSecPerClus(c.spc);
    bs.SetRsvdSecCnt(1);
    bs.SetNumFATs(1);
    bs.SetFATsz16(1);
    bs.SetRootEntCnt(16);
    // The reserved sector, the FAT and the root folder (16 records of 32 bytes, rounded up to a
    // sector) leave 13 sectors. That is less than one cluster in every case, and the volume is
    // still accepted.
    bs.SetTotSec16(16);
    EXPECT_TRUE(drive.CalcDriveInfo(bs, true)) << c.bps << "x" << int(c.spc);
    // 512 x 128 is already 65536, one more than 16 bits hold, so the product needs a wider type.
    EXPECT_EQ(drive.BytePerClus, uint32_t(c.bps) * c.spc);
  }
}

TEST_F(FatVolumeTest, Fat12EntriesIncludingTheOneAcrossTwoSectors) {
  const std::string image = Make(1440, {"-F", "12"});
  ASSERT_TRUE(PutFile(dir_, image, "::/big.bin", 600 * 512, 7));
  MountedImage m = MountImage(image);
  ASSERT_TRUE(m.mounted);
  const auto bytes = testsupport::ReadFileBytes(image);
  const size_t fat = 512u * m.drive->BootSector.RsvdSecCnt();
  for (uint32_t copy = 0; copy < 2; ++copy)
    for (uint32_t n = 2; n < 700; ++n) {
      // An entry takes 12 bits, so entry n starts at byte n + n / 2: entry 4 at byte 6, in the low
      // 12 bits of the word, entry 5 at byte 7, in the high 12 bits. The range also covers entry
      // 682, which starts at byte 1023 and crosses into the third sector.
      const size_t at = fat + copy * m.drive->FATSize * 512u + n + n / 2;
      const uint16_t word = Get16(bytes, at);
      EXPECT_EQ(m.drive->GetFAT(n, copy), (n & 1) ? word >> 4 : word & 0xFFFu) << n;
    }
  EXPECT_EQ(m.drive->GetFAT(341, 0), 342u);  // offset 511: the straddling entry
  EXPECT_EQ(m.drive->GetFAT(5, 2), 0u);      // no third copy
  // Valid numbers run from 2 to CountOfClusters + 1; on both sides of that range the result is 0,
  // whatever the FAT holds there.
  EXPECT_EQ(m.drive->GetFAT(1, 0), 0u);
  EXPECT_EQ(m.drive->GetFAT(m.drive->CountOfClusters + 2, 0), 0u);
}

TEST_F(FatVolumeTest, NextClusterRules) {
  const std::string image = Make(20000, {"-F", "16"});
  ASSERT_TRUE(PutFile(dir_, image, "::/f.bin", 5000, 1));
  MountedImage m = MountImage(image);
  ASSERT_TRUE(m.mounted);
  TFATdrive& d = *m.drive;
  ASSERT_EQ(d.BytePerClus, 2048u);
  const auto bytes = testsupport::ReadFileBytes(image);
  const uint32_t f = Get16(bytes, FindRecord(bytes, "F       BIN") + 26);
  EXPECT_EQ(d.NextClusterWith(f, 1, true), f + 1);      // chain f -> f+1 -> f+2
  // NextClusterWith counts the FAT copies from 1, while GetFAT counts them from 0.
  EXPECT_EQ(d.NextClusterWith(f + 1, 2, true), f + 2);  // second copy
  EXPECT_TRUE(d.IsEndOfChain(d.GetFAT(f + 2, 0)));
  // At the end of a chain the end mark itself comes back, so a caller has to test the result
  // before using it as a cluster number.
  EXPECT_EQ(d.NextClusterWith(f + 2, 1, true), d.GetFAT(f + 2, 0));
  EXPECT_EQ(d.NextClusterWith(500, 1, true), 501u);  // free entry: consecutive
  EXPECT_EQ(d.NextClusterWith(f, 0, true), f + 1);
  EXPECT_EQ(d.NextClusterWith(0xFFF8, 1, true), 0xFFF8u);
  EXPECT_EQ(d.NextClusterWith(f, 1, false), f + 1);
}

TEST_F(FatVolumeTest, LabelFromRootEntryOrBootSector) {
  const std::string withLabel = Make(20000, {"-F", "16", "-n", "MY DISK"});
  ASSERT_TRUE(PutFile(dir_, withLabel, "::/x", 10, 1));
  MountedImage labelled = MountImage(withLabel);
  ASSERT_TRUE(labelled.mounted);
  // A name from the root label entry comes without its spaces, even the inner one, while the boot
  // sector name below keeps its padding to 11 characters.
  EXPECT_EQ(labelled.drive->Name, u"MYDISK");
  const std::string plain = Make(40000, {"-F", "32", "-s", "1"});
  ASSERT_TRUE(PutFile(dir_, plain, "::/x", 10, 1));
  MountedImage unlabelled = MountImage(plain);
  ASSERT_TRUE(unlabelled.mounted);
  EXPECT_EQ(unlabelled.drive->Name, u"NO NAME    ");
}

TEST_F(FatVolumeTest, BackupBootSectorOnlyWhenThePrimaryIsGone) {
  const std::string image = Make(40000, {"-F", "32", "-s", "1"});
  ASSERT_TRUE(PutFile(dir_, image, "::/x.txt", 100, 1));
  auto bytes = testsupport::ReadFileBytes(image);

  // A healthy primary whose backup is damaged stays the primary.
  auto damagedBackup = bytes;
  std::fill(damagedBackup.begin() + 6 * 512, damagedBackup.begin() + 7 * 512, 0);
  MountedImage healthy = MountBytes(damagedBackup);
  ASSERT_TRUE(healthy.mounted);
  EXPECT_EQ(healthy.drive->bootseciscopy, 0);
  EXPECT_EQ(healthy.drive->PartOfs, 0);

  // A zeroed primary: the backup found at sector 6 mounts the volume.
  auto zeroedPrimary = bytes;
  std::fill(zeroedPrimary.begin(), zeroedPrimary.begin() + 512, 0);
  MountedImage fromBackup = MountBytes(zeroedPrimary, 6);
  ASSERT_TRUE(fromBackup.mounted);
  EXPECT_EQ(fromBackup.drive->bootseciscopy, 1);
  // The mount started with PartOfs 6. For a backup the start has to move back by 6 to 0, or the
  // FATs and clusters would be looked for six sectors too far on.
  EXPECT_EQ(fromBackup.drive->PartOfs, 0);
  const auto listed = ListTree(*fromBackup.drive);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].path, "x.txt");
}

TEST_F(FatVolumeTest, DeviceSectorLargerThanVolumeSectorIsRefused) {
  const std::string image = Make(20000, {"-F", "16"});
  MountedImage m = MountBytes(testsupport::ReadFileBytes(image), 0, 4096);
  EXPECT_FALSE(m.mounted);
  EXPECT_TRUE(m.drive->Flags & dfNotMounted);
}

TEST_F(FatVolumeTest, CyclicFolderChainEnds) {
  const std::string image = Make(20000, {"-F", "16", "-s", "1"});
  ASSERT_EQ(Mtools("mmd", image, {"::/loop"}), 0);
  // With one sector per cluster, a cluster holds 16 records. The 40 files and the two dot entries
  // make 42, so the folder needs three clusters and has a second one to patch.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(PutFile(dir_, image, "::/loop/f" + std::to_string(i), 10, i));
  auto bytes = testsupport::ReadFileBytes(image);
  MountedImage probe = MountBytes(bytes);
  ASSERT_TRUE(probe.mounted);
  const size_t at = FindRecord(bytes, "LOOP       ");
  ASSERT_NE(at, std::string::npos);
  const uint16_t first = Get16(bytes, at + 26);
  // Point the folder's second cluster back at its first.
  const uint32_t second = probe.drive->GetFAT(first, 0);
  const size_t fat = 512u * probe.drive->BootSector.RsvdSecCnt();
  // A FAT16 entry takes two bytes, so the entry of cluster n is at 2 * n. Only the first FAT is
  // changed; the second still holds the intact chain.
  Put16(bytes, fat + 2 * second, first);
  MountedImage m = MountBytes(bytes);
  ASSERT_TRUE(m.mounted);
  // A cluster read a second time would list its files again, so a count above 1 shows that the
  // loop was followed.
  for (const auto& [path, count] : PathCounts(ListTree(*m.drive))) EXPECT_EQ(count, 1) << path;
}

TEST_F(FatVolumeTest, CutImageListsWithoutFailing) {
  const std::string image = Make(20000, {"-F", "16"});
  ASSERT_EQ(Mtools("mmd", image, {"::/d"}), 0);
  ASSERT_TRUE(PutFile(dir_, image, "::/d/a.bin", 100000, 3));
  auto bytes = testsupport::ReadFileBytes(image);
  // 150 sectors are 76800 bytes, less than the file's 100000 alone, so its data is cut off while
  // the records that list it remain.
  bytes.resize(150 * 512);
  MountedImage m = MountBytes(bytes);
  ASSERT_TRUE(m.mounted);
  const auto listed = ListTree(*m.drive);
  ASSERT_EQ(listed.size(), 2u);
  testsupport::TempDir out;
  // The folder is listed before its file, so item 1 is the file, as the cast requires.
  EXPECT_FALSE(static_cast<TFATFile*>(listed[1].item)->SaveTo(out.Path() + "/"));
}

TEST_F(FatVolumeTest, DeletedFoldersInAdjacentClustersListTheirOwnFiles) {
  // Two folders of one 512-byte cluster each, side by side; the first full
  // (no end record), so reading it as consecutive clusters would run on.
  const std::string image = Make(20000, {"-F", "16", "-s", "1"});
  ASSERT_EQ(Mtools("mmd", image, {"::/first", "::/second"}), 0);
  for (int i = 0; i < 14; ++i) ASSERT_TRUE(PutFile(dir_, image, "::/first/a" + std::to_string(i), 10, i));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(PutFile(dir_, image, "::/second/b" + std::to_string(i), 10, 20 + i));
  auto bytes = testsupport::ReadFileBytes(image);
  const size_t first = FindRecord(bytes, "FIRST      "), second = FindRecord(bytes, "SECOND     ");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  ASSERT_EQ(Get16(bytes, second + 26), Get16(bytes, first + 26) + 1);
  // Both folders deleted: records marked, clusters freed in both FATs.
  const size_t fat = 512u * Get16(bytes, 14), fatBytes = 512u * Get16(bytes, 22);
  for (size_t at : {first, second}) {
    const uint16_t cluster = Get16(bytes, at + 26);
    // 0xE5 overwrites the first letter of the name, so the checks below can compare only the
    // endings IRST and ECOND.
    bytes[at] = 0xE5;
    for (size_t copy = 0; copy < 2; ++copy) Put16(bytes, fat + copy * fatBytes + 2u * cluster, 0);
  }
  MountedImage m = MountBytes(bytes);
  ASSERT_TRUE(m.mounted);
  const auto counts = PathCounts(ListTree(*m.drive));
  int inFirst = 0, inSecond = 0;
  for (const auto& [path, count] : counts) {
    EXPECT_EQ(count, 1) << path;
    const size_t slash = path.find('/');
    if (slash == std::string::npos) continue;
    // The "a" files are the first folder's, the "b" files the second's.
    const std::string folder = AsciiUpper(path.substr(0, slash)), name = AsciiUpper(path.substr(slash + 1));
    const bool a = name[0] == 'A';
    EXPECT_EQ(folder.ends_with("IRST"), a) << path;
    EXPECT_EQ(folder.ends_with("ECOND"), !a) << path;
    ++(a ? inFirst : inSecond);
  }
  // The loop judges only paths that were listed, so the totals are needed to catch missing files.
  EXPECT_EQ(inFirst, 14);
  EXPECT_EQ(inSecond, 3);
}

// The option "Mount bad or empty drives" mounts a volume whose root lists
// nothing, which is otherwise refused.
TEST_F(FatVolumeTest, EmptyRootMountsOnlyWithTheMountBadDrivesOption) {
  const std::string image = Make(20000, {"-F", "16"});
  FATOptions.MountBadDrives = false;
  EXPECT_FALSE(MountImage(image).mounted);
  FATOptions.MountBadDrives = true;
  MountedImage m = MountImage(image);
  ASSERT_TRUE(m.mounted);
  EXPECT_TRUE(ListTree(*m.drive).empty());
}

}  // namespace
