// MFT records read through chunks of the MFT: one device read serves the
// records of a chunk, and a chunk is not used once the volume was mounted
// again, its device failed or the bad clusters changed.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/ntfs/ntfsdrive.h"
#include "tests/engine/ntfs/ntfsdrive_images.h"
#include "tests/support/memorydevice.h"
#include "tests/support/testsupport.h"

namespace {

using namespace ntfsdrivetest;
using testsupport::MemoryDevice;

constexpr uint64_t kChunkRecordBytes = 1024;

// The first sector of record number when the MFT's first extent holds it.
int64_t RecordSector(const TNTFSdrive& drive, uint64_t number) {
  return drive.MetaMFTStartLcn() * drive.SectorsPerCluster() + static_cast<int64_t>(number * kChunkRecordBytes / 512);
}

// A run list of a volume of count clusters in which only cluster bad is bad.
TNTFSRunList OneBadCluster(int64_t bad, int64_t count) {
  std::vector<uint8_t> bytes = {0x04};
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(bad >> (8 * i)));
  bytes.insert(bytes.end(), {0x41, 0x01});
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(bad >> (8 * i)));
  bytes.push_back(0x00);
  TNTFSRunList runs;
  runs.Append(bytes, 0, count);
  return runs;
}

TEST(NtfsMftChunks, RecordsComeFromChunksThatFollowTheVolume) {
  const auto& images = TheImages();
  if (!images.skip.empty()) GTEST_SKIP() << images.skip;
  MemoryDevice device(testsupport::ReadFileBytes(images.byCluster.at(4096)));
  TNTFSdrive drive;
  drive.Device = &device;
  ASSERT_TRUE(drive.MountDrive(true, true));
  ASSERT_EQ(drive.BytesPerFileRecord, kChunkRecordBytes);

  // Reading the whole MFT in order costs one device read per chunk.
  const uint64_t records = static_cast<uint64_t>(drive.MFTData.DataSize()) / kChunkRecordBytes;
  ASSERT_GE(records, 16u);
  std::vector<std::vector<uint8_t>> read(records);
  device.Reads = 0;
  for (uint64_t n = 0; n < records; ++n) drive.ReadFileRecord(n, read[n]);
  EXPECT_LE(device.Reads, static_cast<int>(records * kChunkRecordBytes / kMFTChunkBytes) + 1);
  std::vector<uint8_t> direct;
  for (uint64_t n = 0; n < 16; ++n) {
    ASSERT_TRUE(drive.ReadFileRecordatSector(direct, RecordSector(drive, n)));
    EXPECT_EQ(read[n], direct) << "record " << n;
  }

  // A failing sector costs its record only.
  device.FailingSectors = {RecordSector(drive, 9)};
  ASSERT_TRUE(drive.MountDrive(true, true));
  std::vector<uint8_t> record;
  EXPECT_FALSE(drive.ReadFileRecord(9, record));
  ASSERT_TRUE(drive.ReadFileRecord(10, record));
  EXPECT_EQ(record, read[10]);

  // After a remount the records are those the device holds now.
  device.FailingSectors.clear();
  const size_t changed = static_cast<size_t>(RecordSector(drive, 10)) * 512 + 300;
  device.Image[changed] ^= 0xFF;
  ASSERT_TRUE(drive.MountDrive(true, true));
  ASSERT_TRUE(drive.ReadFileRecord(10, record));
  EXPECT_EQ(record[300], static_cast<uint8_t>(read[10][300] ^ 0xFF));

  // A record in a cluster that became bad reads as missing.
  drive.SkipBadClusters = 1;
  drive.BadClusters = OneBadCluster(RecordSector(drive, 10) / drive.SectorsPerCluster(), drive.CountOfClusters);
  EXPECT_FALSE(drive.ReadFileRecord(10, record));
  EXPECT_TRUE(drive.ReadFileRecord(5, record));
}

}  // namespace
