// Drive detection on disk images made here by sfdisk, mkfs.fat, mkfs.ext4,
// mkswap and mkntfs, some with partition tables damaged by byte writes. The
// Sleuth Kit is the oracle: the volumes detection lists are the partitions
// mmls lists (within the image, in at most 20 extended tables) whose file
// system fsstat -o names FAT or NTFS. Nothing may ask the user: every prompt
// fails a test.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/textconv.h"
#include "engine/detect/volumekind.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/model/drivelist.h"
#include "tests/engine/detect/detectfixture.h"
#include "tests/engine/devices/devicetestutil.h"
#include "tests/support/logcapture.h"
#include "tests/support/memorydevice.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/testsupport.h"

namespace {

using detecttest::Content;
using detecttest::Extent;
using detecttest::Part;

constexpr int64_t kMiB = 2048;  // sectors

// What a detection run found.
struct Detected {
  std::vector<Extent> extents;
  std::vector<std::string> fileSystems;
  std::vector<std::u16string> names;
  uint8_t deviceFlagB = 0;
};

// Runs DetectDrives on image as the drive dialog opens an image file.
Detected DetectOnImage(const std::string& image, bool partitionTable) {
  TImageFileDevice device;
  device.BytesPerSector = 512;  // known: no question
  EXPECT_TRUE(device.OpenImageFile(image));
  if (partitionTable) device.InfoFlags |= ifPartitionTable;
  TDriveList list;
  list.DetectDrives(&device);
  list.dump();
  Detected d;
  for (int i = 0; i < list.Count(); ++i) {
    const TCustomDrive* drive = list.Items(i);
    d.extents.push_back({drive->PartOfs, drive->PartSectors});
    d.fileSystems.push_back(Utf16ToUtf8(drive->GetFileSystemName()));
    d.names.push_back(drive->Name);
    EXPECT_EQ(drive->Device, &device);
  }
  d.deviceFlagB = device.DeviceFlagB;
  return d;
}

// The first extended table and the tables after it, as sfdisk lays out a
// chain: each logical volume's table lies 2048 sectors before it.
int64_t TableOf(const Part& logical) { return logical.start - kMiB; }

struct DiskCase {
  const char* name;
  int64_t totalSectors;
  std::vector<Part> parts;
  // Byte writes into the tables after the volumes were made.
  std::function<void(const std::string& image, const std::vector<Part>& parts)> damage;
  // Take the oracle before the damage (the damage must not change what is
  // found), or after it.
  bool oracleBeforeDamage = false;
  std::vector<std::string> fileSystems;  // of the volumes found, in list order
  std::vector<std::string> logLines;     // that must be logged
};

void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.name; }

// A chain of count FAT12 logical volumes of size sectors each, from sector
// first on, behind a primary FAT16 volume at 2048.
std::vector<Part> ChainDisk(int count, int64_t size, int64_t first = 12288) {
  std::vector<Part> parts = {{2048, 8192, 0x06, Content::Fat16, "PRIMARY"}};
  const int64_t extended = first - kMiB;
  int64_t at = first;
  std::vector<Part> logicals;
  for (int i = 0; i < count; ++i) {
    logicals.push_back({at, size, static_cast<uint8_t>(i % 2 ? 0x06 : 0x01), Content::Fat12});
    at += size + kMiB;
  }
  parts.push_back({extended, at - kMiB - extended, 0x0F});
  parts.insert(parts.end(), logicals.begin(), logicals.end());
  return parts;
}

int64_t ChainEnd(const std::vector<Part>& parts) { return parts.back().start + parts.back().sectors + kMiB; }

std::vector<DiskCase> DiskCases() {
  std::vector<DiskCase> cases;
  cases.push_back(
      {"PrimaryFat12Fat16Fat32",
       83968,
       {{2048, 2048, 0x01, Content::Fat12, "ONE"},
        {4096, 8192, 0x06, Content::Fat16, "TWO"},
        {12288, 69632, 0x0C, Content::Fat32, "THREE"}},
       nullptr,
       false,
       {"FAT12", "FAT16", "FAT32"},
       {"TDriveList.DetectPartitions: =>> FAT partition detected: ONE, PosBootSec: 2048, PartOfs: 2048, "
        "PartSectors: 2048, dev: Image file: disk.img",
        "TDriveList.dump: FAT drive: THREE, PartOfs: 12288, PartSectors: 69632, dev: Image file: disk.img"}});
  {
    const std::vector<Part> chain = ChainDisk(3, 2048);
    cases.push_back({"ExtendedChainOfLogicalVolumes",
                     ChainEnd(chain),
                     chain,
                     nullptr,
                     false,
                     {"FAT16", "FAT12", "FAT12", "FAT12"},
                     {}});
  }
  cases.push_back(
      {"OtherFileSystemsAndEmptyPartitionsAreLeftAlone",
       24576,
       {{2048, 4096, 0x83, Content::Ext4},
        {6144, 2048, 0x82, Content::Swap},
        {8192, 2048, 0x0C, Content::Ext4},
        {10240, 12288, 0x0F},
        {12288, 2048, 0x06, Content::Zeros},
        {16384, 2048, 0x0B, Content::Swap},
        {20480, 2048, 0x07, Content::Zeros}},
       nullptr,
       false,
       {},
       {"TDriveList.DetectPartitions: partition of type 0x0C at sector 8192 holds no FAT boot sector; skipped",
        "TDriveList.DetectPartitions: partition of type 0x06 at sector 12288 holds no FAT boot sector; skipped",
        "TDriveList.DetectPartitions: partition of type 0x0B at sector 16384 holds no FAT boot sector; skipped",
        "TDriveList.DetectPartitions: partition of type 0x07 at sector 20480 holds no NTFS boot sector; skipped"}});
  cases.push_back(
      {"NtfsPrimaryAndLogicalVolumes",
       30720,
       {{2048, 8192, 0x06, Content::Fat16, "FATVOL"},
        {10240, 4096, 0x07, Content::Ntfs, "FIRSTNTFS"},
        {14336, 16384, 0x0F},
        {16384, 6144, 0x07, Content::Ntfs, "SECONDNTFS"},
        {24576, 4096, 0x01, Content::Fat12}},
       nullptr,
       false,
       {"FAT16", "NTFS", "NTFS", "FAT12"},
       {"TDriveList.DetectPartitions: =>> NTFS partition detected: FIRSTNTFS, PosBootSec: 10240, PartOfs: 10240, "
        "PartSectors: 4096, dev: Image file: disk.img",
        "TDriveList.dump: NTFS drive: SECONDNTFS, PartOfs: 16384, PartSectors: 6144, dev: Image file: disk.img"}});
  cases.push_back({"PartitionRunningPastTheEndIsCutThere",
                   10240,
                   {{2048, 2048, 0x01, Content::Fat12}, {4096, 2048, 0x06, Content::Fat12}},
                   [](const std::string& image, const std::vector<Part>&) {
                     // Entry 1 now runs past the end over its intact volume;
                     // entry 2 starts beyond the end.
                     detecttest::PatchEntry(image, 0, 1, 0x06, 4096, 100000);
                     detecttest::PatchEntry(image, 0, 2, 0x0C, 0xFFFFFF00u, 2048);
                   },
                   false,
                   {"FAT12", "FAT12"},
                   {"TDriveList.DetectPartitions: partition of type 0x06 at sector 4096 (100000 sectors) runs past "
                    "the end of the device (10240 sectors); cut to 6144 sectors",
                    "TDriveList.DetectPartitions: partition of type 0x0C at sector 4294967040 (2048 sectors) lies "
                    "outside the device (10240 sectors); skipped"}});
  {
    const std::vector<Part> chain = ChainDisk(3, 2048);
    cases.push_back({"CyclicExtendedChain",
                     ChainEnd(chain),
                     chain,
                     [](const std::string& image, const std::vector<Part>& parts) {
                       // The last table links back to the first one.
                       detecttest::PatchEntry(image, TableOf(parts[4]), 1, 0x05, 0, 2048);
                     },
                     true,
                     {"FAT16", "FAT12", "FAT12", "FAT12"},
                     {"TDriveList.DetectPartitions: Error! partition table at sector 10240 is listed twice (damaged "
                      "partition table)"}});
  }
  {
    const std::vector<Part> chain = ChainDisk(2, 2048);
    cases.push_back({"SelfReferencingTable",
                     ChainEnd(chain),
                     chain,
                     [](const std::string& image, const std::vector<Part>& parts) {
                       const int64_t table = TableOf(parts[3]);
                       detecttest::PatchEntry(image, table, 1, 0x05, static_cast<uint32_t>(table - parts[1].start),
                                              2048);
                     },
                     true,
                     {"FAT16", "FAT12", "FAT12"},
                     {"is listed twice (damaged partition table)"}});
  }
  {
    const std::vector<Part> chain = ChainDisk(3, 2048);
    cases.push_back({"VolumeListedByTwoTables",
                     ChainEnd(chain),
                     chain,
                     [](const std::string& image, const std::vector<Part>& parts) {
                       // The first extended table also lists the second logical volume.
                       const int64_t table = TableOf(parts[2]);
                       detecttest::PatchEntry(image, table, 2, 0x01, static_cast<uint32_t>(parts[3].start - table),
                                              2048);
                     },
                     true,
                     {"FAT16", "FAT12", "FAT12", "FAT12"},
                     {"TDriveList.DetectPartitions: partition at sector 16384 is listed twice; skipped"}});
  }
  {
    // More logical volumes than the twenty extended tables older tools follow.
    const std::vector<Part> chain = ChainDisk(30, 1024);
    std::vector<std::string> fs = {"FAT16"};
    fs.insert(fs.end(), 30, "FAT12");
    cases.push_back({"ChainOfThirtyLogicalVolumes", ChainEnd(chain), chain, nullptr, false, fs, {}});
  }
  return cases;
}

class DiskImageDetection : public ::testing::TestWithParam<DiskCase> {
 protected:
  DiskImageDetection() { options.ignoreAllErrors = false; }  // questions are asked
  void SetUp() override {
    if (!detecttest::HaveDiskTools()) GTEST_SKIP() << "sfdisk, dosfstools, mtools or The Sleuth Kit is not installed";
    if (!testsupport::HaveProgram("mkfs.ext4") || !testsupport::HaveProgram("mkswap"))
      GTEST_SKIP() << "mkfs.ext4 or mkswap is not installed";
    for (const Part& p : GetParam().parts)
      if (p.content == Content::Ntfs && !detecttest::HaveMkntfs()) GTEST_SKIP() << "mkntfs is not installed";
  }
  testsupport::TempDir dir;
  devicetest::ScopedDeviceOptions options;
};

TEST_P(DiskImageDetection, FindsWhatTheSleuthKitFinds) {
  const DiskCase& c = GetParam();
  const std::string image = dir.File("disk.img");
  ASSERT_TRUE(detecttest::MakeDisk(image, c.totalSectors, c.parts));
  std::vector<Extent> want;
  if (c.oracleBeforeDamage) want = detecttest::SleuthKitVolumes(image);
  if (c.damage) c.damage(image, c.parts);
  if (!c.oracleBeforeDamage) {
    // A partition that starts beyond the disk is refused; one that runs
    // past its end holds the volume its file system says.
    for (const Extent& e : detecttest::SleuthKitVolumes(image)) {
      if (e.start + e.sectors <= c.totalSectors)
        want.push_back(e);
      else if (e.start < c.totalSectors)
        want.push_back({e.start, detecttest::SleuthKitVolumeSectors(image, e.start)});
    }
  }
  ASSERT_EQ(want.size(), c.fileSystems.size()) << "the oracle disagrees with the case";

  testsupport::ScriptedPrompts prompts;  // no answers: any question fails the test
  testsupport::LogCapture log;
  const Detected found = DetectOnImage(image, true);
  std::vector<Extent> sorted = found.extents;
  std::sort(sorted.begin(), sorted.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(sorted, want);
  EXPECT_EQ(found.fileSystems, c.fileSystems);
  EXPECT_TRUE(std::is_sorted(found.extents.begin() + (found.extents.empty() ? 0 : 1), found.extents.end()))
      << "logical volumes come in chain order";
  EXPECT_EQ(found.deviceFlagB, 1) << "an image with a partition table stays in the device tree";
  EXPECT_TRUE(prompts.asked().empty());
  for (const std::string& line : c.logLines) EXPECT_EQ(log.Count(line), 1) << line;
  EXPECT_EQ(log.Count("TDriveList.DetectDrives: detect drives on device Image file: disk.img..."), 1);
  EXPECT_EQ(log.Count("TDriveList.DetectDrives: ...done (detect drives on device Image file: disk.img)"), 1);
  EXPECT_EQ(log.Count("TDriveList.dump: FAT drive: ") + log.Count("TDriveList.dump: NTFS drive: "),
            static_cast<int>(found.extents.size()));
  EXPECT_EQ(log.Count("TDriveList.dump: ---------------------------------------------------------------------"), 1);
  EXPECT_EQ(log.Count("TDriveList.dump done... -------------------------------------------------------------------"), 1);
}

INSTANTIATE_TEST_SUITE_P(Disks, DiskImageDetection, ::testing::ValuesIn(DiskCases()),
                         [](const ::testing::TestParamInfo<DiskCase>& info) { return std::string(info.param.name); });

TEST(DiskImageLabels, VolumeLabelsNameTheDrives) {
  if (!detecttest::HaveDiskTools()) GTEST_SKIP() << "sfdisk, dosfstools, mtools or The Sleuth Kit is not installed";
  testsupport::TempDir dir;
  const std::string image = dir.File("disk.img");
  ASSERT_TRUE(detecttest::MakeDisk(
      image, 14336, {{2048, 2048, 0x01, Content::Fat12, "ONE"}, {4096, 8192, 0x06, Content::Fat16, "TWO"}}));
  const Detected found = DetectOnImage(image, true);
  EXPECT_EQ(found.names, (std::vector<std::u16string>{u"ONE", u"TWO"}));
}

// Devices without a partition table: the volume over the whole device is
// named by the boot-sector tests.
struct WholeDeviceCase {
  const char* name;
  Content content;
  std::vector<std::string> fileSystems;
  uint8_t deviceFlagB;
  std::string logLine;  // empty: none asked for
  std::string label = "";
  // Questions the mount asks about a damaged volume, answered No.
  int questions = 0;
};

void PrintTo(const WholeDeviceCase& c, std::ostream* os) { *os << c.name; }

class WholeDeviceDetection : public ::testing::TestWithParam<WholeDeviceCase> {
 protected:
  WholeDeviceDetection() { options.ignoreAllErrors = false; }  // questions are asked
  devicetest::ScopedDeviceOptions options;
};

TEST_P(WholeDeviceDetection, NamesTheVolumeByItsBootSector) {
  const WholeDeviceCase& c = GetParam();
  if (!detecttest::HaveDiskTools() || !testsupport::HaveProgram("mkfs.ext4") || !detecttest::HaveMkntfs())
    GTEST_SKIP() << "tools missing";
  testsupport::TempDir dir;
  const std::string image = dir.File("volume.img");
  ASSERT_EQ(testsupport::Run({"truncate", "-s", std::to_string(8192 * 512), image}), 0);
  ASSERT_TRUE(detecttest::MakeVolume(image, {0, 8192, 0, c.content, c.label}));
  testsupport::ScriptedPrompts prompts;
  for (int i = 0; i < c.questions; ++i) prompts.AnswerMessageBox(mrNo);
  testsupport::LogCapture log;
  const Detected found = DetectOnImage(image, false);
  EXPECT_EQ(found.fileSystems, c.fileSystems);
  for (const Extent& e : found.extents) EXPECT_EQ(e, (Extent{0, 8192}));
  EXPECT_EQ(found.deviceFlagB, c.deviceFlagB);
  if (!c.logLine.empty()) {
    EXPECT_EQ(log.Count(c.logLine), 1) << c.logLine;
  }
  EXPECT_EQ(prompts.asked().size(), static_cast<size_t>(c.questions));
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, WholeDeviceDetection,
    ::testing::Values(
        WholeDeviceCase{
            "Fat16",
            Content::Fat16,
            {"FAT16"},
            0,
            "TDriveList.DetectDrives: =>> FAT drive detected: NO NAME    , PartOfs: 0, PartSectors: 8192, dev: "
            "Image file: volume.img"},
        WholeDeviceCase{"Ext4",
                        Content::Ext4,
                        {},
                        1,
                        "TDriveList.DetectDrives: no FAT or NTFS volume on device Image file: volume.img"},
        WholeDeviceCase{"Zeros",
                        Content::Zeros,
                        {},
                        1,
                        "TDriveList.DetectDrives: no FAT or NTFS volume on device Image file: volume.img"},
        WholeDeviceCase{"Ntfs",
                        Content::Ntfs,
                        {"NTFS"},
                        0,
                        "TDriveList.DetectDrives: =>> NTFS drive detected: WHOLE, PartOfs: 0, PartSectors: 8192, "
                        "dev: Image file: volume.img",
                        "WHOLE"},
        // The boot sector gives no volume size: the mount offers to correct
        // it, and without the correction the volume is not used.
        WholeDeviceCase{"NtfsBootSectorWithoutVolume", Content::NtfsBootSector, {}, 1, "", "", 1}),
    [](const ::testing::TestParamInfo<WholeDeviceCase>& info) { return std::string(info.param.name); });

TEST(WholeDeviceDetectionErrors, UnreadableFirstSectorEndsDetection) {
  testsupport::MemoryDevice device(std::vector<uint8_t>(64 * 512));
  device.Name = u"stick";
  device.Attr = daRemovable;  // a removable medium: no read prompt
  device.FailingSectors = {0};
  devicetest::ScopedDeviceOptions options;
  options.ignoreAllErrors = false;
  testsupport::ScriptedPrompts prompts;
  testsupport::LogCapture log;
  TDriveList list;
  list.DetectDrives(&device);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(log.Count("TDriveList.DetectDrives: sector 0 of device stick cannot be read"), 1);
  EXPECT_TRUE(prompts.asked().empty());
}

TEST(WholeDeviceDetection, CdDevicesGetACdDriveOverTheWholeDisc) {
  testsupport::MemoryDevice device(std::vector<uint8_t>(64 * 2048), 2048);
  device.Name = u"cd";
  device.DeviceType = dtCDROM;
  testsupport::LogCapture log;
  TDriveList list;
  list.DetectDrives(&device);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(KindOfDrive(*list.Items(0)), TVolumeKind::CDFS);
  EXPECT_EQ(list.Items(0)->PartSectors, 64);
  EXPECT_EQ(list.Items(0)->Name, u"cd");
  // Mounting reads nothing: the tables of contents are the device's.
  EXPECT_EQ(device.Reads, 0);
  EXPECT_EQ(device.DeviceFlagB, 0);
}

}  // namespace
