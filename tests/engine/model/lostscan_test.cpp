// The pieces the FAT and NTFS lost-data searches share: the scan bitmap's
// searches across word boundaries and outside its bits, the block reader's
// one read per run and its fall-back to single clusters around a bad one,
// and the raw feeder, which ends MP3 runs where the clusters it hands on
// stop following each other.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/devices/deviceoptions.h"
#include "engine/model/clusterblockreader.h"
#include "engine/model/rawclusterfeeder.h"
#include "engine/model/scanbitmap.h"
#include "engine/rawscan/filesigdatabase.h"
#include "engine/rawscan/rawanalyser.h"
#include "engine/rawscan/rawdrive.h"
#include "engine/rawscan/rawfile.h"
#include "tests/support/fakefs.h"
#include "tests/support/memorydevice.h"

namespace {

TEST(ScanBitmapTest, SearchesCrossWordsAndStayInsideTheBits) {
  TScanBitmap bitmap(200);
  bitmap.SetRange(60, 10);  // 60..69, across the first word's end
  bitmap.Set(130);
  bitmap.SetRange(-5, 3);     // nothing: before the bitmap
  bitmap.SetRange(190, 1000); // 190..199 only
  EXPECT_EQ(bitmap.NextSet(0, 200), 60);
  EXPECT_EQ(bitmap.NextSet(61, 200), 61);
  EXPECT_EQ(bitmap.NextSet(70, 200), 130);
  EXPECT_EQ(bitmap.NextSet(131, 150), 150);  // none before the limit
  EXPECT_EQ(bitmap.NextSet(0, 1000), 60);
  EXPECT_EQ(bitmap.NextClear(60, 200), 70);
  EXPECT_EQ(bitmap.NextClear(190, 1000), 200);  // the limit is cut to the bits
  EXPECT_EQ(bitmap.CountClear(0, 200), 200 - 10 - 1 - 10);
  EXPECT_TRUE(bitmap.Test(-1));
  EXPECT_TRUE(bitmap.Test(200));
  EXPECT_FALSE(bitmap.Test(0));
}

// A drive of 4-sector clusters over a device of 64 clusters; device
// sectors 40..43 (cluster 12 when cluster 2 starts at sector 0) cannot be
// read.
class ClusterBlockReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint8_t> image(64 * kCluster);
    for (size_t c = 0; c < 64; ++c) std::memset(image.data() + c * kCluster, static_cast<int>(c), kCluster);
    device = std::make_unique<testsupport::MemoryDevice>(std::move(image));
    for (int64_t s = 40; s < 44; ++s) device->FailingSectors.push_back(s);
    drive.Device = device.get();
    // A failed read fails (no zeros in its place).
    options.ignoreAllErrors = false;
    SetDeviceOptions(&options);
  }
  void TearDown() override { SetDeviceOptions(nullptr); }
  TDeviceOptionValues options;
  static constexpr size_t kCluster = 2048;
  std::unique_ptr<testsupport::MemoryDevice> device;
  testsupport::FakeDrive drive;
};

TEST_F(ClusterBlockReaderTest, ReadsARunOnceAndSingleClustersAroundABadOne) {
  // Cluster 2 at sector 0: the data area of a FAT volume at the device's start.
  TClusterBlockReader reader(drive, -8, 4, kCluster, 128);
  ASSERT_TRUE(reader.Load(2, 5, false));
  const int reads = device->Reads;
  for (int64_t c = 2; c < 7; ++c) {
    ASSERT_TRUE(reader.Load(c, 5, false));
    ASSERT_NE(reader.At(c), nullptr);
    EXPECT_EQ(reader.At(c)[0], c - 2);
  }
  EXPECT_EQ(device->Reads, reads);
  EXPECT_EQ(reader.BytesFrom(5), 2 * kCluster);
  EXPECT_EQ(reader.At(7), nullptr);
  // The block 8..15 holds the bad cluster 12: 8 and 9 are read alone, 12
  // fails, 13 is read again as a block.
  EXPECT_TRUE(reader.Load(8, 8, false));
  EXPECT_EQ(reader.BytesFrom(8), kCluster);
  EXPECT_TRUE(reader.Load(9, 7, false));
  EXPECT_EQ(reader.BytesFrom(9), kCluster);
  EXPECT_FALSE(reader.Load(12, 4, false));
  EXPECT_EQ(reader.At(12), nullptr);
  EXPECT_TRUE(reader.Load(16, 4, false));
  EXPECT_EQ(reader.BytesFrom(16), 4 * kCluster);
  EXPECT_EQ(reader.At(19)[0], 17);
}

// MP3 frames of 208 bytes, from a cluster's start, through clusters 0 and 1
// of 2 sectors each, and clusters 3 and 4 hold frames again.
TEST(RawClusterFeederTest, ChainsEndWhereClustersStopFollowingEachOther) {
  const TRawScanOptions saved = RawScanOptions;
  RawScanOptions = TRawScanOptions{};
  RawScanOptions.FindMPEGAudio = true;
  constexpr uint32_t kClusterBytes = 1024;
  std::vector<uint8_t> image(8 * kClusterBytes, 0x11);
  for (size_t at = 0; at + 208 <= 5 * kClusterBytes; at += 208) {
    image[at] = 0xFF, image[at + 1] = 0xF3, image[at + 2] = 0x80, image[at + 3] = 0x00;
    std::memset(image.data() + at + 4, 0x55, 204);
  }
  testsupport::MemoryDevice device(image);
  TFileSigDataBase db;
  db.SortAndIndex();
  TRawAnalyser raw(&db);
  raw.AnalyseSecStart(&device);
  TRawClusterFeeder feeder(raw, &device, 2, 512);
  // Clusters 0, 1, then 3, 4 (cluster 2 is in use).
  for (int64_t c : {0, 1, 3, 4})
    feeder.Feed(c, c * 2, image.data() + c * kClusterBytes, static_cast<uint32_t>(image.size() - c * kClusterBytes));
  raw.AnalyseSecStop(false);
  auto drive = raw.TakeDrive();
  ASSERT_NE(drive, nullptr);
  TCustomItem* mp3 = drive->RootDir->FindChildByName(u"MP3", true, 0);
  ASSERT_NE(mp3, nullptr);
  std::vector<std::pair<int64_t, int64_t>> files;
  for (size_t i = 0; i < mp3->AsDirectory()->ChildCount(); ++i) {
    auto* file = static_cast<TRawFile*>(mp3->AsDirectory()->Child(i));
    files.emplace_back(file->StartSector, file->Size);
  }
  // The first run ends with cluster 1 (4 sectors); the second starts in
  // cluster 3 at its first frame.
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], (std::pair<int64_t, int64_t>{0, 4 * 512}));
  EXPECT_EQ(files[1].first, 6);
  EXPECT_EQ(feeder.FilesFound(), 2);
  RawScanOptions = saved;
}

}  // namespace
