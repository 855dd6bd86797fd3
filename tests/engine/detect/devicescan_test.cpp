// The quick and full lost-drive scans. A disk image is made with sfdisk,
// mkfs.fat and mkntfs (a FAT32 volume at sector 63, an NTFS volume and a FAT16
// volume at multiples of 2048, and a FAT12 volume 63 sectors behind a
// hand-written extended table), The Sleuth Kit lists its volumes while the
// table is intact, then the partition table is wiped and the scans must find
// every volume again at its start. Candidate steps and the extended-table
// test are checked against the worked examples of a 255-head disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/statusdlg.h"
#include "core/textconv.h"
#include "engine/detect/devicescan.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/model/customfile.h"
#include "engine/model/drivelist.h"
#include "engine/rawscan/filesigdatabase.h"
#include "engine/rawscan/rawdrive.h"
#include "tests/engine/detect/detectfixture.h"
#include "tests/engine/devices/devicetestutil.h"
#include "tests/support/fakemainform.h"
#include "tests/support/logcapture.h"
#include "tests/support/imagefiles.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/testsupport.h"

namespace {

using detecttest::Content;
using detecttest::Extent;
using detecttest::Part;

// A disk of 255 heads and 63 sectors per track: 16065 sectors per cylinder.
TQuickScanGeometry DiskGeometry() {
  TQuickScanGeometry g;
  g.SectorsPerTrack = 63;
  g.SectorsPerCylinder = 16065;
  // The whole device is 16065000 sectors long. This total is the bound that ExtendedTableTest
  // crosses with a partition of 16065001 sectors.
  g.TotalSectors = 16065 * 1000;
  return g;
}

// One step of the quick scan: from sector p, with extended telling whether p holds an extended
// table, the next sector to try must be next.
struct CandidateCase {
  const char* name;
  int64_t p;
  bool extended;
  bool imageGeometry;  // an image file: no cylinders, 63 as track size
  int64_t next;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in a
// failure instead of the raw bytes of the struct, so it has to stay in the namespace of
// CandidateCase.
void PrintTo(const CandidateCase& c, std::ostream* os) { *os << c.name; }

class QuickScanCandidates : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(QuickScanCandidates, StepToTheNextUsualStart) {
  const CandidateCase& c = GetParam();
  TQuickScanGeometry g = DiskGeometry();
  // Zero sectors per cylinder means no cylinder starts among the candidates; the track size of 63
  // stays in use.
  if (c.imageGeometry) g.SectorsPerCylinder = 0;
  EXPECT_EQ(NextQuickScanCandidate(c.p, c.extended, g), c.next);
}

// The nearest usual start behind p wins. From 14336 (7 * 2048) the next multiple of 2048 is 16384,
// but the cylinder start 16065 comes first; from 16065 the scan goes on to 16384. Behind an
// extended table the step is one track: 1028160 + 63 = 1028223. The names become parts of test
// names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Steps, QuickScanCandidates,
    ::testing::Values(CandidateCase{"FirstTrackGoesToTrackStart", 0, false, false, 63},
                      CandidateCase{"TrackStartGoesTo2048", 63, false, false, 2048},
                      CandidateCase{"BehindAnExtendedTable", 1028160, true, false, 1028223},
                      CandidateCase{"CylinderBeforeMultipleOf2048", 14336, false, false, 16065},
                      CandidateCase{"CylinderStartGoesOn", 16065, false, false, 16384},
                      CandidateCase{"NextToACylinderThatIsAMultipleOf2048", 16065 * 2048 - 1, false, false,
                                    16065 * 2048},
                      CandidateCase{"ImageSteps2048", 4096, false, true, 6144},
                      CandidateCase{"ImageBehindAnExtendedTable", 40960, true, true, 41023}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks the fallbacks in turn on one device of 100000 sectors: all fields zero, then the single
// track and cylinder of an image file, then real values.
TEST(QuickScanGeometry, DevicesWithoutUsableGeometryTakeTheUsualTrackAndNoCylinders) {
  devicetest::FaultyDevice device(100000);
  device.SectorsPerTrack = 0;
  device.Cylinders = 0;
  device.Heads = 0;
  TQuickScanGeometry g = QuickScanGeometryOf(device);
  EXPECT_EQ(g.SectorsPerTrack, 63);
  EXPECT_EQ(g.SectorsPerCylinder, 0);
  device.SectorsPerTrack = 1;  // as an image file has it
  device.Cylinders = 1;
  g = QuickScanGeometryOf(device);
  EXPECT_EQ(g.SectorsPerTrack, 63);
  EXPECT_EQ(g.SectorsPerCylinder, 0);
  device.SectorsPerTrack = 63;
  device.Cylinders = 10;
  // The cylinder size comes from the device length, 100000 / 10 = 10000. Heads is still 0 here, so
  // a product of heads and track size could not give this number.
  EXPECT_EQ(QuickScanGeometryOf(device).SectorsPerCylinder, 10000);
}

// A table sector with one entry of that start and length.
std::vector<uint8_t> TableSector(uint32_t start, uint32_t sectors, uint8_t bootFlag = 0, uint8_t head = 1,
                                 uint8_t chsSector = 1) {
  std::vector<uint8_t> s(512);
  // The table's first entry starts at byte 446; the three entries behind it stay zero.
  uint8_t* e = s.data() + 446;
  e[0] = bootFlag;
  e[1] = head;
  e[2] = chsSector;
  e[4] = 0x06;
  // Start and length are little-endian 32-bit values at bytes 8 and 12 of the entry: a start of 63
  // is stored as 3F 00 00 00.
  for (int i = 0; i < 4; ++i) {
    e[8 + i] = static_cast<uint8_t>(start >> (8 * i));
    e[12 + i] = static_cast<uint8_t>(sectors >> (8 * i));
  }
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

// Each rejected sector differs from the accepted first one in a single respect, so a failing line
// names the rule that broke: start, boot flag, CHS head, CHS sector, length, signature or buffer
// size.
TEST(ExtendedTableTest, AcceptsOnlyTablesThatLookLikeAnExtendedChain) {
  const TQuickScanGeometry g = DiskGeometry();
  EXPECT_TRUE(IsExtendedTableSector(TableSector(63, 1000).data(), 512, g));
  // The track offset may also lie behind whole cylinders: 3 * 16065 + 63 = 48258.
  EXPECT_TRUE(IsExtendedTableSector(TableSector(16065 * 3 + 63, 1000).data(), 512, g));
  // A start exactly on a cylinder is accepted together with CHS head 0, where the starts one track
  // in go with head 1.
  EXPECT_TRUE(IsExtendedTableSector(TableSector(16065, 1000, 0, 0, 1).data(), 512, g));
  EXPECT_FALSE(IsExtendedTableSector(TableSector(64, 1000).data(), 512, g));
  EXPECT_FALSE(IsExtendedTableSector(TableSector(63, 1000, 0x80).data(), 512, g));
  EXPECT_FALSE(IsExtendedTableSector(TableSector(63, 1000, 0, 2).data(), 512, g));
  EXPECT_FALSE(IsExtendedTableSector(TableSector(63, 1000, 0, 1, 2).data(), 512, g));
  EXPECT_FALSE(IsExtendedTableSector(TableSector(63, 0).data(), 512, g));
  // One sector more than the whole disk holds.
  EXPECT_FALSE(IsExtendedTableSector(TableSector(63, 16065 * 1000 + 1).data(), 512, g));
  std::vector<uint8_t> unsigned_ = TableSector(63, 1000);
  unsigned_[511] = 0;
  EXPECT_FALSE(IsExtendedTableSector(unsigned_.data(), 512, g));
  // The sector itself is valid; only the stated size of 511 bytes is too small to hold a table.
  EXPECT_FALSE(IsExtendedTableSector(TableSector(63, 1000).data(), 511, g));
}

// The disk of these tests, 135168 sectors.
constexpr int64_t kDiskSectors = 135168;
// This is 46 * 2048, so the quick scan reaches the extended table by its ordinary steps even
// without the first sector. The logical volume at 94271 is no multiple of 2048 and is reached only
// by recognising that table.
constexpr int64_t kExtendedStart = 94208;
constexpr int64_t kLogicalStart = kExtendedStart + 63;
constexpr uint32_t kLogicalSectors = 4000;

// The parts must not overlap and must end within kDiskSectors: the last one ends at 116736 + 16384
// = 133120 of 135168. The FAT32 part needs its 70000 sectors because FAT32 takes at least 65525
// clusters and MakeVolume uses one sector per cluster. The extended part has no content, so
// MakeDisk leaves its sectors zero.
const std::vector<Part>& PrimaryParts() {
  static const std::vector<Part> parts = {
      {63, 70000, 0x0C, Content::Fat32, "LOSTFAT32"},
      {71680, 20480, 0x07, Content::Ntfs, "LOSTNTFS"},
      {kExtendedStart, 20480, 0x05},
      {116736, 16384, 0x06, Content::Fat16, "LOSTFAT16"},
  };
  return parts;
}

// Overwrites bytes in place; the image must exist already, and everything outside the written
// range is kept.
void WriteAt(const std::string& image, int64_t sector, const std::vector<uint8_t>& bytes, size_t offset = 0) {
  const int fd = open(image.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), sector * 512 + static_cast<off_t>(offset)),
            static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// Makes the disk with its volumes; the intact image's volumes by The Sleuth
// Kit go to oracle; then the first sector is wiped.
void MakeWipedDisk(const std::string& image, std::vector<Extent>& oracle) {
  // ASSERT macros work only in functions returning void, which is why the volumes come back
  // through the oracle parameter.
  ASSERT_TRUE(detecttest::MakeDisk(image, kDiskSectors, PrimaryParts()));
  // The extended table in the old layout: its logical volume one track
  // behind it, with CHS start head 1 sector 1.
  WriteAt(image, kExtendedStart, TableSector(63, kLogicalSectors, 0, 1, 1));
  // Comes after the extended table is written and before the oracle is read, so that mmls can
  // follow the chain to this volume and fsstat finds a file system in it.
  ASSERT_TRUE(detecttest::MakeVolume(image, {kLogicalStart, kLogicalSectors, 0x01, Content::Fat12, "LOSTFAT12"}));
  oracle = detecttest::SleuthKitVolumes(image);
  // Has to be last: mmls needs the partition table that this write removes. The volumes themselves
  // are not touched.
  WriteAt(image, 0, std::vector<uint8_t>(512));
}

// Reduces volumes to their start sectors, so comparisons ignore order and length. Two volumes at
// one start would count as one.
std::set<int64_t> Starts(const std::vector<Extent>& extents) {
  std::set<int64_t> starts;
  for (const Extent& e : extents) starts.insert(e.start);
  return starts;
}

// Collects the start sectors in the same form as Starts, so both sets can be compared directly.
// Drives of type TRawDrive are left out unless withRaw is set.
std::set<int64_t> ListedDriveStarts(const TDriveList& list, bool withRaw = false) {
  std::set<int64_t> starts;
  for (int i = 0; i < list.Count(); ++i)
    if (withRaw || !dynamic_cast<const TRawDrive*>(list.Items(i))) starts.insert(list.Items(i)->PartOfs);
  return starts;
}

// The image is built once for the whole suite and shared, so a test that needs to change it must
// work on a copy. Device, prompts and drive list are new for each test.
class DeviceScanOnImage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Leaves dir_ null when a tool is missing; SetUp takes that as the sign to skip each test.
    if (!detecttest::HaveDiskTools() || !detecttest::HaveMkntfs()) return;
    dir_ = new testsupport::TempDir();
    image_ = dir_->Path() + "/disk.img";
    oracle_ = new std::vector<Extent>();
    MakeWipedDisk(image_, *oracle_);
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete oracle_;
    dir_ = nullptr;
    oracle_ = nullptr;
  }
  void SetUp() override {
    if (!dir_) GTEST_SKIP() << "sfdisk, mkfs.fat, mtools, mkntfs or The Sleuth Kit missing";
    device_.BytesPerSector = 512;
    ASSERT_TRUE(device_.OpenImageFile(image_));
  }

  static testsupport::TempDir* dir_;
  static std::string image_;
  static std::vector<Extent>* oracle_;
  devicetest::ScopedDeviceOptions options_;
  testsupport::ScriptedPrompts prompts_;
  TImageFileDevice device_;
  // Declared after device_ and therefore destroyed before it, so the listed drives go while their
  // device still exists.
  TDriveList drives_;
};

testsupport::TempDir* DeviceScanOnImage::dir_ = nullptr;
std::string DeviceScanOnImage::image_;
std::vector<Extent>* DeviceScanOnImage::oracle_ = nullptr;

// Guards the other tests: an oracle left empty by a failing tool would match a scan that finds
// nothing, and a table that survived the wipe would let plain detection find the drives.
TEST_F(DeviceScanOnImage, TheOracleSeesFourVolumesAndDetectionNoneOnceWiped) {
  EXPECT_EQ(Starts(*oracle_), (std::set<int64_t>{63, 71680, kLogicalStart, 116736}));
  drives_.DetectDrives(&device_);
  EXPECT_EQ(drives_.Count(), 0);
}

TEST_F(DeviceScanOnImage, QuickScanFindsEveryVolumeAtItsStart) {
  testsupport::LogCapture log;
  // The last sector is inclusive, hence TotalSec - 1.
  const TDeviceScanResult result = FindLostDrivesQuick(device_, drives_, 0, device_.TotalSec - 1);
  EXPECT_EQ(result.End, TScanEnd::Completed);
  EXPECT_EQ(ListedDriveStarts(drives_), Starts(*oracle_));
  EXPECT_EQ(result.DrivesAdded, drives_.Count());
  // Sector 94208 leads on to the FAT12 volume at 94208 + 63 = 94271; the other volumes lie at 63
  // and at the multiples 35 * 2048 and 57 * 2048.
  EXPECT_EQ(log.Count("EPBR found at sector 94208"), 1);
  std::set<std::string> names;
  for (int i = 0; i < drives_.Count(); ++i) {
    const TCustomDrive* d = drives_.Items(i);
    EXPECT_EQ(d->Flags & dfFoundByBootSector, dfFoundByBootSector);
    EXPECT_GT(d->PartSectors, 0);
    names.insert(Utf16ToUtf8(d->GetFileSystemName()));
  }
  EXPECT_TRUE(names.count("NTFS")) << testing::PrintToString(names);
  EXPECT_FALSE(StatusDialog.Visible());
  // The drives the list holds are not offered again.
  EXPECT_EQ(FindLostDrivesQuick(device_, drives_, 0, device_.TotalSec - 1).DrivesAdded, 0);
  EXPECT_EQ(ListedDriveStarts(drives_), Starts(*oracle_));
}

// The first sector of the range must itself be tried, since each candidate step leads past the
// sector it starts from.
TEST_F(DeviceScanOnImage, QuickScanOfARangeBeginningAtAVolumeFindsIt) {
  FindLostDrivesQuick(device_, drives_, 116736, device_.TotalSec - 1);
  EXPECT_EQ(ListedDriveStarts(drives_), (std::set<int64_t>{116736}));
}

// The cylinder size is 135168 / 8 = 16896, not 255 * 63. None of the volumes starts on such a
// cylinder, so the added candidates must not make the scan step over the usual starts.
TEST_F(DeviceScanOnImage, QuickScanOnACylinderGeometryFindsTheTrackStartVolume) {
  device_.SectorsPerTrack = 63;
  device_.Heads = 255;
  device_.Cylinders = 8;  // 16896 sectors per cylinder
  FindLostDrivesQuick(device_, drives_, 0, device_.TotalSec - 1);
  EXPECT_EQ(ListedDriveStarts(drives_), Starts(*oracle_));
}

// Cancels the progress dialog at its nth pump.
class CancellingMainForm : public testsupport::FakeMainForm {
 public:
  explicit CancellingMainForm(int at) : at_(at) {}
  void ProcessMessages() override {
    // Compares for equality, so the button is clicked once and later pumps pass without effect.
    if (++pumps == at_) StatusDialog.CancelBtnClick();
  }

 private:
  int at_;
};

TEST_F(DeviceScanOnImage, CancellingTheQuickScanKeepsWhatItFound) {
  CancellingMainForm window(2);  // after the candidates 63 and 2048
  testsupport::ScopedMainForm scoped(&window);
  const TDeviceScanResult result = FindLostDrivesQuick(device_, drives_, 0, device_.TotalSec - 1);
  EXPECT_EQ(result.End, TScanEnd::Cancelled);
  EXPECT_EQ(ListedDriveStarts(drives_), (std::set<int64_t>{63}));
}

TEST_F(DeviceScanOnImage, FullScanFindsEveryVolumeByItsBootSector) {
  testsupport::LogCapture log;
  const TDeviceScanResult result = FindLostDrives(device_, drives_, 0, device_.TotalSec - 1, {});
  EXPECT_EQ(result.End, TScanEnd::Completed);
  EXPECT_EQ(ListedDriveStarts(drives_), Starts(*oracle_));
  EXPECT_EQ(log.Count("TDevice.FindLostDrives: ...done (Scanning device)"), 1);
  EXPECT_FALSE(StatusDialog.Visible());
}

// Starts, analyses and stops as the scan drives it.
class CountingAnalyser : public TScanAnalyser {
 public:
  // Returns 0 until Start has set the look-ahead to 200 sectors, 102400 bytes.
  uint32_t LookAheadBytes() const override { return lookAhead; }
  void AnalyseSec(int64_t, const uint8_t*, uint32_t available) override {
    ++sectors;
    minAvailable = std::min(minAvailable, available);
  }
  void Start(TDevice& device) override {
    started = &device;
    lookAhead = 200 * 512;
  }
  void Stop(bool wasCancelled) override {
    stopped = true;
    cancelled = wasCancelled;
  }
  TDevice* started = nullptr;
  uint32_t lookAhead = 0;
  int64_t sectors = 0;
  // Starts at the largest value so that the first analysed sector replaces it.
  uint32_t minAvailable = ~0u;
  bool stopped = false;
  bool cancelled = false;
};

TEST_F(DeviceScanOnImage, FullScanStartsFeedsAndStopsItsAnalysersAlsoWhenCancelled) {
  CountingAnalyser analyser;
  FindLostDrives(device_, drives_, 1000, 9999, {&analyser});
  EXPECT_EQ(analyser.started, &device_);
  // Both ends count: 9999 - 1000 + 1 = 9000. The analyser gets no bytes from beyond the range,
  // which leaves the last sector with its own 512.
  EXPECT_EQ(analyser.sectors, 9000);
  EXPECT_EQ(analyser.minAvailable, 512u);  // the range's last sector
  EXPECT_TRUE(analyser.stopped);
  EXPECT_FALSE(analyser.cancelled);

  CountingAnalyser cancelled;
  CancellingMainForm window(2);  // the pump before the loop, then after the first block
  testsupport::ScopedMainForm scoped(&window);
  EXPECT_EQ(FindLostDrives(device_, drives_, 0, device_.TotalSec - 1, {&cancelled}).End, TScanEnd::Cancelled);
  // One block is 2048 sectors; the block analysed before the cancel is counted in full, and Stop
  // is still called, with wasCancelled set.
  EXPECT_EQ(cancelled.sectors, 2048);
  EXPECT_TRUE(cancelled.stopped);
  EXPECT_TRUE(cancelled.cancelled);
}

// A range whose end equals its start is refused too, although the end is inclusive elsewhere.
TEST_F(DeviceScanOnImage, EmptyRangesScanNothing) {
  testsupport::LogCapture log;
  EXPECT_FALSE(FindLostDrivesQuick(device_, drives_, 500, 500).Ran);
  EXPECT_FALSE(FindLostDrives(device_, drives_, 500, 100, {}).Ran);
  EXPECT_EQ(log.Count("endsec<=startsec => error, exiting"), 2);
}

// A device whose sector 63 cannot be read.
class BadTrackDevice : public devicetest::FaultyDevice {
 public:
  // Sector 5000 is neither the track start nor a multiple of 2048, so it matters for the full
  // scan, which reads every block.
  BadTrackDevice() : FaultyDevice(10000) { bad = {63, 5000}; }
};

TEST(DeviceScanReadErrors, AbortSkipsAQuickCandidateAndEndsAFullScanAfterStoppingTheAnalysers) {
  devicetest::ScopedDeviceOptions options;
  // Read errors must reach the scripted prompts instead of being passed over.
  options.ignoreAllErrors = false;
  TDriveList drives;
  {
    BadTrackDevice device;
    testsupport::ScriptedPrompts prompts;
    prompts.AnswerRetry(raAbort);  // sector 63
    EXPECT_EQ(FindLostDrivesQuick(device, drives, 0, 9999).End, TScanEnd::Completed);
  }
  {
    BadTrackDevice device;
    testsupport::ScriptedPrompts prompts;
    prompts.AnswerRetry(raIgnore);  // sector 63
    prompts.AnswerRetry(raAbort);   // sector 5000
    CountingAnalyser analyser;
    EXPECT_EQ(FindLostDrives(device, drives, 0, 9999, {&analyser}).End, TScanEnd::ReadFailed);
    // The blocks 0 to 2047 and 2048 to 4095 are analysed. The third block, 4096 to 6143, contains
    // sector 5000, and none of its sectors reaches the analyser after the abort.
    EXPECT_EQ(analyser.sectors, 4096);
    EXPECT_TRUE(analyser.stopped);
    // Stop is told of a cancel for a read failure as well, not only when the user cancels.
    EXPECT_TRUE(analyser.cancelled);
  }
}

TEST_F(DeviceScanOnImage, FullScanWithTheRawAnalyserAddsItsDrive) {
  // A JPEG header in the free space of the FAT16 volume.
  std::vector<uint8_t> jpeg(512, 0x11);
  jpeg[0] = 0xFF;
  jpeg[1] = 0xD8;
  jpeg[2] = 0xFF;
  jpeg[3] = 0xE0;
  TFileSigDataBase db;
  TFileSig sig;
  sig.Extension = "JPG";
  sig.Patterns[0].Bytes = {0xFF, 0xD8, 0xFF};
  db.Signatures.push_back(sig);
  db.SortAndIndex();
  testsupport::TempDir dir;
  const std::string copy = dir.Path() + "/copy.img";
  // The header goes into a copy because the other tests share image_.
  ASSERT_EQ(testsupport::Run({"cp", "--sparse=always", image_, copy}), 0);
  // The FAT16 volume covers sectors 116736 to 133119, and its one small file lies near the front,
  // so sector 130000 is in free space.
  WriteAt(copy, 130000, jpeg);
  TImageFileDevice device;
  device.BytesPerSector = 512;
  ASSERT_TRUE(device.OpenImageFile(copy));
  TDeviceScanSwitches switches;
  // By default all three switches are on and each gives one analyser: turning off the FAT and NTFS
  // searches leaves one, turning off FindLostFiles as well leaves none.
  EXPECT_EQ(CreateDeviceScanAnalysers(switches, drives_, &db).size(), 3u);
  switches.FindFATData = false;
  switches.FindNTFSData = false;
  auto analysers = CreateDeviceScanAnalysers(switches, drives_, &db);
  ASSERT_EQ(analysers.size(), 1u);
  // The scan gets plain pointers; the analysers vector keeps ownership and must outlive the call.
  const TDeviceScanResult result = FindLostDrives(device, drives_, 0, device.TotalSec - 1, {analysers[0].get()});
  EXPECT_EQ(result.End, TScanEnd::Completed);
  int raw = 0;
  for (int i = 0; i < drives_.Count(); ++i)
    if (dynamic_cast<const TRawDrive*>(drives_.Items(i))) ++raw;
  EXPECT_EQ(raw, 1);
  EXPECT_EQ(result.DrivesAdded, drives_.Count());
  switches.FindLostFiles = false;
  EXPECT_TRUE(CreateDeviceScanAnalysers(switches, drives_, &db).empty());
}

// A disk with one FAT16 volume (4 sectors a cluster, 512 root records) that
// holds a file of 100 KiB, its partition table and boot sector wiped: the
// full scan with every analyser gives a drive with a rebuilt boot sector
// that lists the file.
TEST(DeviceScanWithAnalysers, RebuildsAVolumeWhoseBootSectorIsGone) {
  if (!detecttest::HaveDiskTools()) GTEST_SKIP() << "sfdisk, mkfs.fat, mtools or The Sleuth Kit missing";
  devicetest::ScopedDeviceOptions options;
  testsupport::ScriptedPrompts prompts;
  testsupport::TempDir dir;
  const std::string image = dir.File("noboot.img");
  // The part has no content, so MakeDisk writes just the table. The volume is made by the next
  // command because MakeVolume would use one sector per cluster.
  ASSERT_TRUE(detecttest::MakeDisk(image, 2048 + 65536 + 2048, {{2048, 65536, 0x06}}));
  // The offset is in sectors and the size in KiB: 32768 KiB are the 65536 sectors of the part. The
  // mcopy call below takes its offset in bytes instead, 2048 * 512 = 1048576.
  ASSERT_EQ(testsupport::Run({"mkfs.fat", "-F", "16", "-s", "4", "-r", "512", "--offset", "2048", image, "32768"}), 0);
  // 102400 bytes fill 50 clusters of 2048 bytes, so the file has a real cluster chain.
  const std::vector<uint8_t> content = testsupport::Pattern(100 * 1024, 7);
  testsupport::WriteFileBytes(dir.File("BIG.BIN"), content);
  ASSERT_EQ(testsupport::Run({"env", "MTOOLS_SKIP_CHECK=1", "mcopy", "-i", image + "@@" + std::to_string(2048 * 512),
                              dir.File("BIG.BIN"), "::/BIG.BIN"}),
            0);
  WriteAt(image, 0, std::vector<uint8_t>(512));
  // FAT16 keeps no backup of its boot sector, so the volume's layout has to be worked out from
  // what remains behind it.
  WriteAt(image, 2048, std::vector<uint8_t>(512));

  TImageFileDevice device;
  device.BytesPerSector = 512;
  ASSERT_TRUE(device.OpenImageFile(image));
  TDriveList drives;
  TDeviceScanSwitches switches;
  switches.FindLostFiles = false;
  const TDeviceScanResult result = RunDeviceScan(device, drives, 0, device.TotalSec - 1, false, switches, nullptr);
  EXPECT_EQ(result.End, TScanEnd::Completed);
  EXPECT_EQ(result.DrivesAdded, drives.Count());
  TCustomFile* big = nullptr;
  // Gathers name, start and length of the drives looked at, so that a failure shows what the scan
  // did find.
  std::string listed;
  for (int i = 0; i < drives.Count() && !big; ++i) {
    TCustomDrive* d = drives.Items(i);
    listed += Utf16ToUtf8(d->Name) + " at " + std::to_string(d->PartOfs) + " +" + std::to_string(d->PartSectors) + "\n";
    // Only a drive with a rebuilt boot sector counts, and its root folder must be read before its
    // children can be searched.
    if (!(d->Flags & dfBootSectorRebuilt) || !d->RootDir || !d->RootDir->TryReadChildren()) continue;
    for (size_t c = 0; c < d->RootDir->ChildCount() && !big; ++c)
      if (d->RootDir->Child(c)->GetName() == u"BIG.BIN") big = d->RootDir->Child(c)->AsFile();
  }
  // Must be an ASSERT, since the next line dereferences big.
  ASSERT_NE(big, nullptr) << listed;
  EXPECT_EQ(big->Size, static_cast<int64_t>(content.size()));
}

}  // namespace
