// The NTFS drive's mount: boot-sector corrections, geometry, MFT records
// against The Sleuth Kit, the cluster bitmap, the bad-cluster list and the
// partition offset.
#include "engine/ntfs/ntfsdrive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/mainsurface.h"
#include "core/textconv.h"
#include "engine/devices/deviceoptions.h"
#include "engine/ntfs/ntfsdirectory.h"
#include "engine/ntfs/ntfsoptions.h"
#include "engine/rawscan/rawdirectory.h"
#include "tests/engine/ntfs/ntfsdrive_images.h"
#include "tests/support/fakemainform.h"
#include "tests/support/fakemsgbox.h"
#include "tests/support/memorydevice.h"

namespace {

using namespace ntfsdrivetest;
using testsupport::MemoryDevice;

// Low byte first: Field(11, 4096, 2) stores 0x00 at byte 11 and 0x10 at byte 12. Nothing checks
// the bounds, so at + width must stay within the 512 bytes.
void PutLE(std::array<uint8_t, 512>& sector, size_t at, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) sector[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A record of the MFT as The Sleuth Kit delivers it, fixed up here.
std::vector<uint8_t> FixedUp(const std::vector<uint8_t>& mft, size_t number, size_t size) {
  // The caller must make sure that mft holds (number + 1) * size bytes; the loop over whole
  // records below does.
  std::vector<uint8_t> r(mft.begin() + static_cast<ptrdiff_t>(number * size),
                         mft.begin() + static_cast<ptrdiff_t>((number + 1) * size));
  // The count includes the sequence number itself, so entries 1 to count - 1 belong to the
  // strides. A 1024-byte record has a count of 3: entry 1 restores bytes 510 and 511, entry 2
  // bytes 1022 and 1023.
  const size_t usa = r[4] | (r[5] << 8), count = r[6] | (r[7] << 8);
  // The two size conditions keep a slot without a valid header, whose offset and count can be
  // anything, from being indexed past its end.
  for (size_t k = 1; k < count && usa + 2 * k + 1 < size && 512 * k <= size; ++k) {
    r[512 * k - 2] = r[usa + 2 * k];
    r[512 * k - 1] = r[usa + 2 * k + 1];
  }
  return r;
}

// Options and message boxes as a case sets them, restored afterwards.
class OptionScope {
 public:
  // The address of a member is handed over, so the destructor withdraws it before values_ goes
  // away. It passes null rather than an earlier pointer, so scopes must not be nested.
  explicit OptionScope(bool ignoreAllErrors) {
    values_.ignoreAllErrors = ignoreAllErrors;
    SetDeviceOptions(&values_);
  }
  ~OptionScope() { SetDeviceOptions(nullptr); }

 private:
  TDeviceOptionValues values_;
};

// One row of the table: patch damages the boot sector, the next three fields decide how the drive
// may react, and the rest is the expected outcome. Rows that expect a refusal leave both sizes at
// 0, because the test returns before it looks at them.
struct DriveBootCase {
  const char* name;
  std::function<void(std::array<uint8_t, 512>&)> patch;
  // Silent wins over the other two settings: a silent row with a bad sector size is refused
  // without a box, even with ignoreAllErrors set and mrYes as the answer.
  bool silent;
  // When not silent, this accepts the correction without asking, which is why such rows carry mrNo
  // and still expect success. A zero index block size is the exception in the table and shows its
  // box all the same.
  bool ignoreAllErrors;
  int answer;
  bool result;
  // The value at byte 64 counts clusters when positive, and is a power of two when its low byte is
  // negative: 0x02 gives 2 * 4096 = 8192 bytes, 0xF6 is -10 and gives 1024, 0xF4 is -12 and gives
  // 4096. Refused are 0xF8 (256 bytes, less than a sector) and 0x03 (12288, no power of two).
  uint32_t bytesPerFileRecord;  // checked when result is true
  // Same coding at byte 68: 0xF0 is -16 and gives 65536. An unusable value never refuses the
  // volume here, not even silently: 0xEF would be 131072 bytes and falls back to 4096.
  uint32_t bytesPerIndexBlock;
  size_t boxes;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const DriveBootCase& c, std::ostream* os) { *os << c.name; }

class NtfsBootSectorTest : public testing::TestWithParam<DriveBootCase> {};

// CalcDriveInfo is called directly, without MountDrive, so each row tests the boot-sector
// arithmetic and the questions asked about it on a real 4 KiB-cluster volume.
TEST_P(NtfsBootSectorTest, CorrectsOrRefuses) {
  const auto& images = TheImages();
  if (!images.skip.empty()) GTEST_SKIP() << images.skip;
  const DriveBootCase& c = GetParam();
  OptionScope options(c.ignoreAllErrors);
  testsupport::RecordingMessageBox boxes;
  boxes.answer = c.answer;
  MemoryDevice device(testsupport::ReadFileBytes(images.byCluster.at(4096)));
  TNTFSdrive drive;
  drive.Device = &device;
  // As nothing is mounted, the test loads the boot sector itself. The patch then changes only the
  // drive's copy; the device keeps the sound one.
  std::memcpy(drive.bootb.data(), device.Image.data(), 512);
  c.patch(drive.bootb);
  EXPECT_EQ(drive.CalcDriveInfo(c.silent), c.result);
  // Compared before the early return, so that refused rows also prove how many questions were
  // asked.
  EXPECT_EQ(boxes.boxes.size(), c.boxes);
  if (!c.result) return;
  EXPECT_EQ(drive.BytesPerSector(), 512);
  EXPECT_EQ(drive.BytesPerFileRecord, c.bytesPerFileRecord);
  EXPECT_EQ(drive.BytesPerIndexBlock, c.bytesPerIndexBlock);
  EXPECT_EQ(drive.BytesPerClus, 4096u);
  // 4096-byte clusters are 8 sectors of 512 bytes; the division drops sectors that do not fill a
  // cluster.
  EXPECT_EQ(drive.CountOfClusters, drive.TotalSectors() / 8);
  // This is what the corrected totals are held to: 1 << 20 sectors would be 512 MiB, far past the
  // end of the device.
  EXPECT_LE(drive.TotalSectors(), device.TotalSec);
  // The volume name is in MFT record 3, which is found only when the record size is the image's
  // real one. With 4096-byte records, number 3 would start at byte 12288, where the image has
  // record 12.
  if (c.bytesPerFileRecord == 1024) {
    EXPECT_EQ(drive.Name, u"Vol4096");
  }
}

// The lambda captures by value because it is stored in the table and runs long after Field has
// returned.
auto Field(size_t at, uint64_t value, int width) {
  return [=](std::array<uint8_t, 512>& s) { PutLE(s, at, value, width); };
}
// The test calls patch in every row, and an empty std::function would throw, so the unchanged case
// needs a function that does nothing.
const auto kUnchanged = [](std::array<uint8_t, 512>&) {};

// Most defects come in several rows: silent, with errors ignored, and with the question answered
// yes or no. A row that changes the expected record or index size must still keep the other size
// at the image's own value, 1024 or 4096. An MFT start past the volume is refused without a
// question.
INSTANTIATE_TEST_SUITE_P(
    Table, NtfsBootSectorTest,
    testing::Values(
        DriveBootCase{"Unchanged", kUnchanged, true, false, mrNo, true, 1024, 4096, 0},
        DriveBootCase{"SectorSize4096Silent", Field(11, 4096, 2), true, true, mrYes, false, 0, 0, 0},
        DriveBootCase{"SectorSize4096IgnoreAllErrors", Field(11, 4096, 2), false, true, mrNo, true, 1024, 4096, 0},
        DriveBootCase{"SectorSize4096AnsweredNo", Field(11, 4096, 2), false, false, mrNo, false, 0, 0, 1},
        DriveBootCase{"SectorSize4096AnsweredYes", Field(11, 4096, 2), false, false, mrYes, true, 1024, 4096, 1},
        DriveBootCase{"RecordF6", Field(64, 0xF6, 4), true, false, mrNo, true, 1024, 4096, 0},
        DriveBootCase{"RecordFFFFFFF6Fallback", Field(64, 0xFFFFFFF6, 4), true, false, mrNo, true, 1024, 4096, 0},
        DriveBootCase{"RecordTwoClusters", Field(64, 0x02, 4), true, false, mrNo, true, 8192, 4096, 0},
        DriveBootCase{"RecordF4", Field(64, 0xF4, 4), true, false, mrNo, true, 4096, 4096, 0},
        DriveBootCase{"RecordZeroSilent", Field(64, 0, 4), true, true, mrYes, false, 0, 0, 0},
        DriveBootCase{"RecordZeroCorrected", Field(64, 0, 4), false, true, mrNo, true, 1024, 4096, 0},
        DriveBootCase{"Record256BytesSilent", Field(64, 0xF8, 4), true, true, mrYes, false, 0, 0, 0},
        DriveBootCase{"RecordThreeClustersSilent", Field(64, 0x03, 4), true, true, mrYes, false, 0, 0, 0},
        DriveBootCase{"Record32ClustersAnsweredYes", Field(64, 0x20, 4), false, false, mrYes, true, 1024, 4096, 1},
        DriveBootCase{"IndexF0", Field(68, 0xF0, 4), true, false, mrNo, true, 1024, 65536, 0},
        DriveBootCase{"IndexEF", Field(68, 0xEF, 4), true, false, mrNo, true, 1024, 4096, 0},
        DriveBootCase{"IndexZeroShown", Field(68, 0, 4), false, true, mrOk, true, 1024, 4096, 1},
        DriveBootCase{"IndexTooLargeSilent", Field(68, 0x20, 4), true, false, mrNo, true, 1024, 4096, 0},
        DriveBootCase{"SectorsPerCluster3Silent", Field(13, 3, 1), true, true, mrYes, false, 0, 0, 0},
        DriveBootCase{"SectorsPerCluster3Corrected", Field(13, 3, 1), false, true, mrNo, true, 1024, 4096, 0},
        DriveBootCase{"TotalPastDeviceSilent", Field(40, 1 << 20, 8), true, true, mrYes, false, 0, 0, 0},
        DriveBootCase{"TotalPastDeviceCorrected", Field(40, 1 << 20, 8), false, true, mrNo, true, 1024, 4096, 0},
        DriveBootCase{"TotalHugeAnsweredNo", Field(40, ~uint64_t{0} >> 1, 8), false, false, mrNo, false, 0, 0, 1},
        DriveBootCase{"TotalZeroCorrected", Field(40, 0, 8), false, true, mrNo, true, 1024, 4096, 0},
        DriveBootCase{"TotalZeroSilent", Field(40, 0, 8), true, true, mrYes, false, 0, 0, 0},
        DriveBootCase{"MFTPastVolume", Field(48, 1 << 20, 8), true, false, mrNo, false, 0, 0, 0}),
    [](const testing::TestParamInfo<DriveBootCase>& info) { return std::string(info.param.name); });

class NtfsMountTest : public testing::TestWithParam<int> {};

// icat gives the expected bytes, the drive reads the same records through its own run list, and
// the two are compared slot by slot.
TEST_P(NtfsMountTest, ReadsEveryRecordAsTheSleuthKit) {
  const auto& images = TheImages();
  if (!images.skip.empty()) GTEST_SKIP() << images.skip;
  const std::string& image = images.byCluster.at(GetParam());
  auto m = ntfstest::MountImage(image);
  ASSERT_TRUE(m.mounted);
  TNTFSdrive& drive = *m.drive;
  EXPECT_EQ(drive.BytesPerClus, static_cast<uint32_t>(GetParam()));
  EXPECT_EQ(drive.BytesPerFileRecord, 1024u);
  EXPECT_EQ(drive.Name, u"Vol" + Utf8ToUtf16(std::to_string(GetParam())));
  EXPECT_EQ(drive.Flags & dfNotMounted, 0u);
  // The cluster bitmap is $Bitmap's data; a new volume lists no bad cluster.
  EXPECT_EQ(drive.ClusBitmap, ToolBytes({"icat", image, "6"}));
  // Cluster 0 holds the boot sector, so it is in use on every volume.
  EXPECT_TRUE(drive.IsClusterUsed(0));
  // A bitmap rounded up to a multiple of 8 bytes has fewer than 64 spare bits, so this index lies
  // beyond the padding as well.
  EXPECT_FALSE(drive.IsClusterUsed(drive.CountOfClusters + 64));
  // The list covers the volume as a hole, and an extent with real clusters would mean bad ones.
  // Without this check the loop would also pass on a list that was never read.
  ASSERT_FALSE(drive.BadClusters.Empty());
  for (const auto& e : drive.BadClusters.Extents()) EXPECT_TRUE(e.IsSparse());

  const auto mft = ToolBytes({"icat", image, "0"});
  // NTFS keeps the first 16 records for its own metadata, so a shorter MFT means that icat failed
  // or was cut off.
  ASSERT_GE(mft.size(), 16u * 1024);
  std::vector<uint8_t> record;
  size_t inUse = 0;
  for (size_t n = 0; n < mft.size() / 1024; ++n) {
    const auto expected = FixedUp(mft, n, 1024);
    const bool isFile = std::memcmp(expected.data(), "FILE", 4) == 0;
    // A slot without the FILE signature must be reported as unreadable, not returned with its
    // bytes.
    ASSERT_EQ(drive.ReadFileRecord(n, record), isFile) << "record " << n;
    if (!isFile) continue;
    EXPECT_EQ(record, expected) << "record " << n;
    // Bit 0 of the flags at byte 22 marks a record in use.
    if (expected[22] & 1) ++inUse;
  }
  // Proves that the loop compared real records, at least the reserved ones.
  EXPECT_GE(inUse, 16u);
  // Past the MFT there are no records.
  EXPECT_FALSE(drive.ReadFileRecord(mft.size() / 1024 + 1000, record));
}

// With 1024-byte records the three sizes cover a record spread over two clusters, four records in
// a cluster and 64 records in a cluster.
INSTANTIATE_TEST_SUITE_P(Clusters, NtfsMountTest, testing::Values(512, 4096, 65536),
                         [](const testing::TestParamInfo<int>& info) {
                           return "Cluster" + std::to_string(info.param);
                         });

// The volume is placed at sector 2048, after 1 MiB of zeros, as a partition would be.
TEST(NtfsMount, VolumeEndCountsFromThePartitionOffset) {
  const auto& images = TheImages();
  if (!images.skip.empty()) GTEST_SKIP() << images.skip;
  const auto volume = testsupport::ReadFileBytes(images.byCluster.at(4096));
  std::vector<uint8_t> disk(2048 * 512, 0);
  disk.insert(disk.end(), volume.begin(), volume.end());
  for (bool cut : {false, true}) {
    // Cutting 64 sectors puts the volume's end past the device. The sector count alone would still
    // be smaller than the device, which has the 2048 sectors in front, so only a check that adds
    // the offset notices it.
    MemoryDevice device(cut ? std::vector<uint8_t>(disk.begin(), disk.end() - 64 * 512) : disk);
    TNTFSdrive drive;
    drive.Device = &device;
    // Both are absolute sector numbers: where the boot sector is read, and where cluster 0 begins.
    drive.PosBootSec = drive.PartOfs = 2048;
    EXPECT_EQ(drive.MountDrive(true, true), !cut) << (cut ? "cut" : "whole");
    if (cut) continue;
    EXPECT_EQ(drive.EndSector, 2048 + drive.TotalSectors());
    std::vector<uint8_t> record;
    // Record 5 is the root folder; reading it shows that the offset is added to cluster addresses
    // too, not just to the volume's end.
    EXPECT_TRUE(drive.ReadFileRecord(5, record));
  }
}

// The total in the boot sector is lowered while $Bitmap keeps its size, so the bitmap becomes too
// large for the volume: at 95 percent by about 5 percent, which is tolerated, at 70 percent by
// about 43 percent, which is not.
TEST(NtfsMount, BitmapMustFitTheVolume) {
  const auto& images = TheImages();
  if (!images.skip.empty()) GTEST_SKIP() << images.skip;
  const auto volume = testsupport::ReadFileBytes(images.byCluster.at(4096));
  const int64_t total = static_cast<int64_t>(GetLE64(&volume[40]));
  struct Case {
    int percent;
    bool fits;
  };
  for (const Case c : {Case{100, true}, Case{95, true}, Case{70, false}}) {
    auto patched = volume;
    const int64_t sectors = total * c.percent / 100;
    // Patched in the image rather than in bootb, because MountDrive reads the boot sector from the
    // device.
    for (int i = 0; i < 8; ++i) patched[40 + i] = static_cast<uint8_t>(sectors >> (8 * i));
    for (bool full : {true, false}) {
      MemoryDevice device(patched);
      TNTFSdrive drive;
      drive.Device = &device;
      const bool mounted = drive.MountDrive(true, full);
      EXPECT_EQ(!drive.ClusBitmap.empty(), c.fits) << c.percent;
      if (!c.fits) {
        // A bitmap that does not fit is dropped either way, but it fails only the full mount; the
        // other mount succeeds without one.
        EXPECT_EQ(mounted, !full) << c.percent;
      }
      // The root folder object exists even after a failed full mount.
      EXPECT_NE(drive.RootDir, nullptr);
    }
  }
  // Without the bitmap option the bitmap is not needed.
  NTFSOptions.UseClusBitmap = false;
  // The same 70 percent volume that the full mount refused above.
  auto patched = volume;
  const int64_t sectors = total * 70 / 100;
  for (int i = 0; i < 8; ++i) patched[40 + i] = static_cast<uint8_t>(sectors >> (8 * i));
  MemoryDevice device(patched);
  TNTFSdrive drive;
  drive.Device = &device;
  // NTFSOptions is global, so the checks from here on are EXPECT: an ASSERT would leave the test
  // before the option is set back and change the tests that follow.
  EXPECT_TRUE(drive.MountDrive(true, true));
  EXPECT_TRUE(drive.ClusBitmap.empty());
  // Set back before the other option is tried, so that the second mount succeeds through
  // MountBadDrives alone.
  NTFSOptions.UseClusBitmap = true;
  // Nor with the option to mount bad drives.
  NTFSOptions.MountBadDrives = true;
  EXPECT_TRUE(drive.MountDrive(true, true));
  EXPECT_TRUE(drive.ClusBitmap.empty());
  NTFSOptions.MountBadDrives = false;
}

TEST(NtfsMount, BitmapSizeRule) {
  struct Case {
    int64_t bits, clusters;
    bool fits;
  };
  // The rows agree with a tolerance of nine tenths in both directions, rounded half to even. 5
  // clusters give 4.5, rounded to 4, so 4 bits pass; 15 give 13.5, rounded to 14, so 13 fail. The
  // other way, 1111 bits give 999.9, rounded to 1000, which 1000 clusters reach; 1112 give 1001,
  // which they do not.
  for (const Case c : {Case{1000, 1000, true}, Case{900, 1000, true}, Case{899, 1000, false}, Case{1111, 1000, true},
                       Case{1112, 1000, false}, Case{4, 5, true}, Case{13, 15, false}, Case{14, 15, true},
                       Case{0, 0, true}, Case{-8, 10, false}})
    EXPECT_EQ(TNTFSdrive::BitmapSizeFits(c.bits, c.clusters), c.fits) << c.bits << " bits, " << c.clusters;
}

TEST(NtfsMount, TopFoldersAndTree) {
  const auto& images = TheImages();
  if (!images.skip.empty()) GTEST_SKIP() << images.skip;
  testsupport::FakeMainForm form;
  // Declared before the mount, so the form is still in place when the drive and its folders are
  // destroyed.
  testsupport::ScopedMainForm scope(&form);
  auto m = ntfstest::MountImage(images.byCluster.at(4096));
  ASSERT_TRUE(m.mounted);
  TNTFSdrive& drive = *m.drive;
  auto* root = dynamic_cast<TNTFSDirectory*>(drive.RootDir.get());
  auto* deleted = dynamic_cast<TNTFSDirectory*>(drive.DeletedDir.get());
  auto* lost = dynamic_cast<TNTFSDirectory*>(drive.LostDir.get());
  auto* searched = dynamic_cast<TNTFSDirectory*>(drive.SearchedDir.get());
  ASSERT_TRUE(root && deleted && lost && searched);
  EXPECT_EQ(root->MFTfileRef, 5);
  // The deleted folder carries the root's record number, so its type and number do not tell it
  // from the root; the checks on its children below do.
  EXPECT_EQ(deleted->MFTfileRef, 5);
  EXPECT_EQ(lost->MFTfileRef, 0);
  EXPECT_NE(dynamic_cast<TRawDirectory*>(drive.OtherLostDir.get()), nullptr);
  drive.AddDriveToTreeLeft();
  // Five top nodes, matching the five folders checked above.
  EXPECT_EQ(form.TreeLeft->TopCount(), 5);
  EXPECT_EQ(form.NodeDeleted->Data(), deleted);
  // The deleted folder is filled by its own search, never by reading the root.
  ASSERT_NE(deleted->Children, nullptr);
  EXPECT_EQ(deleted->ChildCount(), 0u);
}

// Clusters 100 and 101 listed as bad, the rest of a volume of count clusters
// good.
TNTFSRunList BadRuns(int64_t count) {
  // 100 good clusters, 2 bad ones and this remainder make up count. It is written in two bytes
  // below and must fit them.
  const int64_t rest = count - 102;
  // In each header byte the low half is the size of the length field and the high half that of the
  // offset field. 0x01 is therefore a hole of 100 clusters, 0x11 a run of 2 clusters at cluster
  // 100, and 0x02 a hole of rest clusters. Holes stand for good clusters.
  const uint8_t bytes[] = {
      0x01, 100, 0x11, 0x02, 100, 0x02, static_cast<uint8_t>(rest), static_cast<uint8_t>(rest >> 8), 0x00};
  TNTFSRunList runs;
  runs.Append(bytes, 0, count);
  return runs;
}

TEST(NtfsReadLCN, BadClustersComeBackAsZeros) {
  const auto& images = TheImages();
  if (!images.skip.empty()) GTEST_SKIP() << images.skip;
  const auto volume = testsupport::ReadFileBytes(images.byCluster.at(4096));
  MemoryDevice device(volume);
  TNTFSdrive drive;
  drive.Device = &device;
  ASSERT_TRUE(drive.MountDrive(true, true));
  // Replaces the list read by the mount, which has no bad cluster on a fresh image.
  drive.BadClusters = BadRuns(drive.CountOfClusters);
  ASSERT_EQ(drive.BadClusters.Extents().size(), 3u);
  std::vector<uint8_t> buffer(8 * 4096);
  // The bad range is half open, so 0, 0 means that no cluster is expected to be bad.
  auto expect = [&](int64_t lcn, int64_t n, int64_t badFrom, int64_t badTo) {
    for (int64_t c = 0; c < n; ++c) {
      const bool bad = lcn + c >= badFrom && lcn + c < badTo;
      const uint8_t* want = volume.data() + (lcn + c) * 4096;
      const std::vector<uint8_t> zeros(4096, 0);
      EXPECT_EQ(std::memcmp(buffer.data() + c * 4096, bad ? zeros.data() : want, 4096), 0) << "cluster " << lcn + c;
    }
  };
  // Without the switch the list is not used.
  EXPECT_TRUE(drive.ReadLCN(8, buffer.data(), buffer.size(), 97));
  expect(97, 8, 0, 0);
  drive.SkipBadClusters = 1;
  // With this filling, zeros at clusters 100 and 101 can only have been written by ReadLCN.
  std::fill(buffer.begin(), buffer.end(), 0xEE);
  // The result is false because the range touches bad clusters, yet the six good ones are still
  // delivered.
  EXPECT_FALSE(drive.ReadLCN(8, buffer.data(), buffer.size(), 97));
  expect(97, 8, 100, 102);
  // Starts right after the bad clusters, so the switch alone does not make a read fail.
  EXPECT_TRUE(drive.ReadLCN(4, buffer.data(), buffer.size(), 102));
  expect(102, 4, 0, 0);
  // Requests beyond the buffer or the volume fail.
  EXPECT_FALSE(drive.ReadLCN(9, buffer.data(), buffer.size(), 0));
  // The last cluster and one beyond it; the next line shows that the last one alone is still
  // allowed.
  EXPECT_FALSE(drive.ReadLCN(2, buffer.data(), buffer.size(), drive.CountOfClusters - 1));
  EXPECT_TRUE(drive.ReadLCN(1, buffer.data(), buffer.size(), drive.CountOfClusters - 1));
  // One device request per stretch of good clusters.
  device.Reads = 0;
  drive.SkipBadClusters = 0;
  EXPECT_TRUE(drive.ReadLCN(8, buffer.data(), buffer.size(), 200));
  EXPECT_EQ(device.Reads, 1);
}

// The volume is sound and the mount is not a full one, so the device's sector size of 4096 is the
// only reason left for the refusal.
TEST(NtfsMount, DeviceWithoutSectorsOf512BytesIsRefused) {
  const auto& images = TheImages();
  if (!images.skip.empty()) GTEST_SKIP() << images.skip;
  MemoryDevice device(testsupport::ReadFileBytes(images.byCluster.at(4096)), 4096);
  TNTFSdrive drive;
  drive.Device = &device;
  EXPECT_FALSE(drive.MountDrive(true, false));
  EXPECT_NE(drive.Flags & dfNotMounted, 0u);
}

}  // namespace

namespace {

// A volume made here: 4096-byte MFT records in an MFT of two extents (the
// ninth record split between them when clusters are smaller than 4 KiB),
// each record with its number at bytes 1000 and 3000.
class SyntheticVolume {
 public:
  static constexpr size_t kRecord = 4096;
  static constexpr size_t kRecords = 16;

  explicit SyntheticVolume(uint32_t clusterBytes) : image_(1 << 20, 0), bpc_(clusterBytes) {
    // 34816 bytes are eight and a half records, so record 8 has 2048 bytes in each extent. A
    // 4096-byte cluster cannot be divided that way, so there the first extent holds nine whole
    // records.
    const size_t firstBytes = clusterBytes == 512 ? 34816 : 36864;
    // The extents start at bytes 65536 and 524288, which is cluster 128 and 1024 or cluster 16 and
    // 128. The gap between them makes a reader that ignores the second run get zeros.
    const int64_t firstLcn = 65536 / bpc_, secondLcn = 524288 / bpc_;
    const int64_t firstLength = static_cast<int64_t>(firstBytes / bpc_);
    const int64_t secondLength = static_cast<int64_t>((kRecords * kRecord - firstBytes) / bpc_);
    std::vector<uint8_t> mft(kRecords * kRecord, 0);
    for (size_t n = 0; n < kRecords; ++n) {
      uint8_t* r = mft.data() + n * kRecord;
      std::memcpy(r, "FILE", 4);
      Put(r + 4, 0x30, 2);
      // Eight strides plus the sequence number make 9 entries, or 18 bytes. The array runs from
      // 0x30 to 0x42, so the first attribute can start at 0x48.
      Put(r + 6, kRecord / 512 + 1, 2);
      Put(r + 20, 0x48, 2);
      Put(r + 22, 1, 2);
      Put(r + 44, n, 4);
      // One marker in each half of the record: in the split record 8 they come from different
      // extents.
      Put(r + 1000, 0xABC00000 + n, 4);
      Put(r + 3000, 0xDEF00000 + n, 4);
      size_t end = 0x48;
      if (n == 0) {
        // The unnamed data attribute with the two extents.
        uint8_t* a = r + 0x48;
        // 0x22 announces two bytes of length and two of offset. The second offset counts from the
        // start of the first run: 1024 - 128 = 896 for 512-byte clusters, 128 - 16 = 112 for
        // 4096-byte ones.
        const uint8_t runs[] = {0x22,
                                static_cast<uint8_t>(firstLength),
                                static_cast<uint8_t>(firstLength >> 8),
                                static_cast<uint8_t>(firstLcn),
                                static_cast<uint8_t>(firstLcn >> 8),
                                0x22,
                                static_cast<uint8_t>(secondLength),
                                static_cast<uint8_t>(secondLength >> 8),
                                static_cast<uint8_t>(secondLcn - firstLcn),
                                static_cast<uint8_t>((secondLcn - firstLcn) >> 8),
                                0};
        Put(a, atData, 4);
        // The 64-byte header and 11 bytes of runs make 75, rounded up to a multiple of 8.
        Put(a + 4, 80, 4);
        a[8] = 1;
        // The last cluster number of the attribute, not a count: 127 or 15.
        Put(a + 24, kRecords * kRecord / bpc_ - 1, 8);
        Put(a + 32, 64, 2);
        Put(a + 40, kRecords * kRecord, 8);
        Put(a + 48, kRecords * kRecord, 8);
        Put(a + 56, kRecords * kRecord, 8);
        std::memcpy(a + 64, runs, sizeof runs);
        end += 80;
      }
      Put(r + end, 0xFFFFFFFF, 4);
      // The update sequence: every stride ends in the sequence number, its
      // own last two bytes kept in the array.
      Put(r + 0x30, 7, 2);
      // Stride k of record n first gets the bytes k and n, which go into the array before the
      // sequence number 7 overwrites them. A reader that skips the fix-up sees 7 in every stride;
      // after it, stride 2 of record 3 reads 2 + 256 * 3 = 770.
      for (size_t k = 1; k <= kRecord / 512; ++k) {
        r[512 * k - 2] = static_cast<uint8_t>(k);
        r[512 * k - 1] = static_cast<uint8_t>(n);
        std::memcpy(r + 0x30 + 2 * k, r + 512 * k - 2, 2);
        Put(r + 512 * k - 2, 7, 2);
      }
    }
    std::memcpy(image_.data() + firstLcn * bpc_, mft.data(), firstBytes);
    std::memcpy(image_.data() + secondLcn * bpc_, mft.data() + firstBytes, mft.size() - firstBytes);
    uint8_t* boot = image_.data();
    boot[0] = 0xEB;
    std::memcpy(boot + 3, "NTFS    ", 8);
    Put(boot + 11, 512, 2);
    boot[13] = static_cast<uint8_t>(bpc_ / 512);
    // 2047 of the 2048 sectors; NTFS leaves the last one outside the count for the copy of the
    // boot sector.
    Put(boot + 40, image_.size() / 512 - 1, 8);
    Put(boot + 48, firstLcn, 8);
    // 0xF4 is -12, so records have 2 to the power of 12, or 4096, bytes whatever the cluster size.
    Put(boot + 64, 0xF4, 4);
    Put(boot + 68, 1, 4);
    boot[510] = 0x55;
    boot[511] = 0xAA;
  }
  const std::vector<uint8_t>& Image() const { return image_; }

 private:
  static void Put(uint8_t* p, uint64_t v, int width) {
    for (int i = 0; i < width; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  }
  std::vector<uint8_t> image_;
  uint32_t bpc_;
};

class NtfsLargeRecordTest : public testing::TestWithParam<uint32_t> {};

TEST_P(NtfsLargeRecordTest, RecordsOfFourKiBThroughTheMFTRuns) {
  SyntheticVolume volume(GetParam());
  MemoryDevice device(volume.Image());
  TNTFSdrive drive;
  drive.Device = &device;
  // Not a full mount: only record 0 has an attribute, so there is no bitmap to load.
  ASSERT_TRUE(drive.MountDrive(true, false));
  EXPECT_EQ(drive.BytesPerFileRecord, 4096u);
  EXPECT_EQ(drive.MFTData.Runs.Extents().size(), 2u);
  std::vector<uint8_t> record;
  for (size_t n = 0; n < SyntheticVolume::kRecords; ++n) {
    ASSERT_TRUE(drive.ReadFileRecord(n, record)) << n;
    ASSERT_EQ(record.size(), 4096u);
    EXPECT_EQ(GetLE32(&record[1000]), 0xABC00000 + n) << n;
    EXPECT_EQ(GetLE32(&record[3000]), 0xDEF00000 + n) << n;
    for (size_t k = 1; k <= 8; ++k) EXPECT_EQ(GetLE16(&record[512 * k - 2]), k + 256 * n) << n << " stride " << k;
  }
  // Number 16 is the first one past the MFT's size.
  EXPECT_FALSE(drive.ReadFileRecord(SyntheticVolume::kRecords, record));
}

INSTANTIATE_TEST_SUITE_P(Clusters, NtfsLargeRecordTest, testing::Values(512u, 4096u),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                           return "Cluster" + std::to_string(info.param);
                         });

}  // namespace

namespace {

TEST(NtfsReadLCN, LongReadsAreSplitIntoRequestsOf65535Sectors) {
  constexpr int64_t kClusters = 9000;  // 72000 sectors
  std::vector<uint8_t> image(static_cast<size_t>(kClusters) * 4096);
  // Each sector starts with the low byte of its number. Where the second request begins, the bytes
  // go 254, 255, 0, so a shift by one sector would show.
  for (size_t i = 0; i < image.size(); i += 512) image[i] = static_cast<uint8_t>(i / 512);
  MemoryDevice device(image);
  TNTFSdrive drive;
  drive.Device = &device;
  // Nothing is mounted here; these three values are the geometry that the read is given.
  drive.bootb[13] = 8;
  drive.BytesPerClus = 4096;
  drive.CountOfClusters = kClusters;
  std::vector<uint8_t> buffer(image.size());
  ASSERT_TRUE(drive.ReadLCN(kClusters, buffer.data(), buffer.size(), 0));
  // 65535 + 6465 = 72000 sectors. The first request ends inside a cluster, as 65535 is not a
  // multiple of 8.
  EXPECT_EQ(device.Reads, 2);
  EXPECT_EQ(buffer, image);
}

}  // namespace
