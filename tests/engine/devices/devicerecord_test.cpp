// The device records of session streams: field by field, little-endian.
#include <gtest/gtest.h>

#include <cstring>

#include "core/stream.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/devices/localdevice.h"
#include "tests/engine/devices/devicetestutil.h"

namespace {

using devicetest::Bytes;

// Starts at the highest address and shifts, so the lowest address ends up as the lowest byte: 02
// 01 gives 0x0102 on any host. The caller must keep at + bytes within the buffer.
uint64_t LE(const Bytes& b, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<size_t>(i)];
  return v;
}

void FillDevice(TDevice& d) {
  d.CacheEnabled = 1;
  d.DeviceFlagA = 0;
  d.CollectBadSectors = 1;
  d.DeviceFlagB = 0;
  d.DeviceType = dtFixed;
  d.Number = 0x0102;
  d.Attr = 1;
  // Needs more than 32 bits, as do the second bad range and the partition length, so a field cut
  // to four bytes would show.
  d.TotalSec = 0x0000000123456789;
  d.SectorsPerTrack = 63;
  d.Heads = 255;
  d.Cylinders = 0x01020304;
  d.BytesPerSector = 512;
  d.InfoFlags = 1;
  d.SlowDevice = 1;
  d.ReadAheadCount = 128;
  d.BadSectors = {{5, 9}, {int64_t{1} << 33, (int64_t{1} << 33) + 1}};
  d.TOC[0] = 0xAB;
  // The last byte of the table; together with the first byte of TOC it pins down where both tables
  // lie in the record.
  d.FullTOC[1103] = 0xCD;
  d.DiskGeometry = {0x1122334455, 12, 255, 63, 512};
  d.PartitionInfo = {1048576, 0x200000000, 2048, 1, 0x07, 0x80, 1, 0};
}

TEST(DeviceRecord, LayoutOfALocalDevice) {
  TLocalDevice d;
  FillDevice(d);
  d.Kind = ldLogicalDrive;
  d.DriveNumber = 3;
  TMemoryStream s;
  ASSERT_TRUE(d.SaveToStream(s));
  const Bytes& b = s.Data();
  // The fixed fields end with the range count at 38 to 41, so the ranges start at 42, 16 bytes
  // each. With two ranges the tables start at 74 and 878, geometry at 1982, partition at 2006 and
  // the local part at 2038, for 2043 bytes in all.
  const size_t ranges = 42, toc = ranges + 2 * 16, full = toc + 804, geometry = full + 1104, partition = geometry + 24,
               local = partition + 32;
  ASSERT_EQ(b.size(), local + 5);
  EXPECT_EQ((Bytes{b[0], b[1], b[2], b[3], b[4]}), (Bytes{1, 0, 1, 0, 3}));
  EXPECT_EQ(LE(b, 5, 2), 0x0102u);
  EXPECT_EQ(LE(b, 7, 2), 1u);
  EXPECT_EQ(LE(b, 9, 8), 0x123456789u);
  EXPECT_EQ(LE(b, 17, 4), 63u);
  EXPECT_EQ(LE(b, 21, 4), 255u);
  EXPECT_EQ(LE(b, 25, 4), 0x01020304u);
  EXPECT_EQ(LE(b, 29, 2), 512u);
  EXPECT_EQ(LE(b, 31, 2), 1u);
  EXPECT_EQ(b[33], 1);
  EXPECT_EQ(LE(b, 34, 4), 128u);
  EXPECT_EQ(LE(b, 38, 4), 2u);
  EXPECT_EQ(LE(b, ranges, 8), 5u);
  EXPECT_EQ(LE(b, ranges + 8, 8), 9u);
  EXPECT_EQ(LE(b, ranges + 16, 8), uint64_t{1} << 33);
  EXPECT_EQ(b[toc], 0xAB);
  EXPECT_EQ(b[full + 1103], 0xCD);
  EXPECT_EQ(LE(b, geometry, 8), 0x1122334455u);
  EXPECT_EQ(LE(b, geometry + 8, 4), 12u);
  EXPECT_EQ(LE(b, geometry + 20, 4), 512u);
  EXPECT_EQ(LE(b, partition, 8), 1048576u);
  EXPECT_EQ(LE(b, partition + 8, 8), 0x200000000u);
  EXPECT_EQ(LE(b, partition + 16, 4), 2048u);
  EXPECT_EQ(LE(b, partition + 20, 4), 1u);
  EXPECT_EQ((Bytes{b[partition + 24], b[partition + 25], b[partition + 26], b[partition + 27]}),
            (Bytes{0x07, 0x80, 1, 0}));
  // Four zero bytes fill the partition block up to its 32 bytes.
  EXPECT_EQ(LE(b, partition + 28, 4), 0u);
  EXPECT_EQ(b[local], 1);
  EXPECT_EQ(LE(b, local + 1, 4), 3u);

  TLocalDevice back;
  s.SetPosition(0);
  ASSERT_TRUE(back.LoadFromStream(s));
  // Loading must consume exactly one record, or whatever follows it in a session stream would be
  // read from the wrong place.
  EXPECT_EQ(s.Position(), s.Size());
  TMemoryStream again;
  ASSERT_TRUE(back.SaveToStream(again));
  // Saving the loaded device again covers the fields that are not compared one by one.
  EXPECT_EQ(again.Data(), b);
  EXPECT_EQ(back.Kind, ldLogicalDrive);
  EXPECT_EQ(back.DriveNumber, 3u);
  EXPECT_EQ(back.PartitionInfo.PartitionLength, 0x200000000);
}

TEST(DeviceRecord, ImageDeviceKeepsItsPath) {
  TImageFileDevice d;
  FillDevice(d);
  d.ImagePath = "/tmp/images/disk \xC3\xA4.img";
  TMemoryStream s;
  ASSERT_TRUE(d.SaveToStream(s));
  TImageFileDevice back;
  s.SetPosition(0);
  ASSERT_TRUE(back.LoadFromStream(s));
  EXPECT_EQ(back.ImagePath, d.ImagePath);
  EXPECT_EQ(back.BytesPerSector, 512);

  // A path longer than a record holds is cut to 1024 characters.
  d.ImagePath = "/" + std::string(1500, 'x');
  TMemoryStream longer;
  ASSERT_TRUE(d.SaveToStream(longer));
  longer.SetPosition(0);
  ASSERT_TRUE(back.LoadFromStream(longer));
  EXPECT_EQ(back.ImagePath, d.ImagePath.substr(0, 1024));
}

TEST(DeviceRecord, DamagedRecords) {
  TLocalDevice d;
  FillDevice(d);
  TMemoryStream good;
  ASSERT_TRUE(d.SaveToStream(good));

  // Cut short anywhere: false.
  for (size_t cut : {size_t{0}, size_t{3}, size_t{40}, size_t{60}, good.Data().size() - 1}) {
    TMemoryStream s(Bytes(good.Data().begin(), good.Data().begin() + static_cast<std::ptrdiff_t>(cut)));
    TLocalDevice back;
    EXPECT_FALSE(back.LoadFromStream(s)) << cut;
  }
  // A range count that the stream cannot hold is refused before anything
  // is allocated.
  Bytes huge = good.Data();
  // Bytes 38 to 41 are the range count; 0xFFFFFFFF ranges of 16 bytes would take almost 64 GiB.
  huge[38] = huge[39] = huge[40] = huge[41] = 0xFF;
  TMemoryStream s1(huge);
  TLocalDevice back;
  EXPECT_FALSE(back.LoadFromStream(s1));

  // Reversed and negative ranges are dropped; a negative size becomes 0; a
  // read-ahead that overflows a slot is cut to 1 MiB.
  d.BadSectors = {{9, 5}, {-3, 4}, {7, 7}};
  d.TotalSec = -10;
  // 0x100000 sectors of 2048 bytes are 2 GiB; the limit of 1 MiB leaves 1048576 / 2048 = 512
  // sectors.
  d.ReadAheadCount = 0x100000;
  d.BytesPerSector = 2048;
  TMemoryStream s2;
  ASSERT_TRUE(d.SaveToStream(s2));
  s2.SetPosition(0);
  ASSERT_TRUE(back.LoadFromStream(s2));
  ASSERT_EQ(back.BadSectors.size(), 1u);
  EXPECT_EQ(back.BadSectors[0].First, 7);
  EXPECT_EQ(back.TotalSec, 0);
  EXPECT_EQ(back.ReadAheadCount, 512u);
  // With a sector size of 0 the limit cannot be worked out by division, so the load must succeed
  // with no read-ahead at all.
  d.BytesPerSector = 0;
  TMemoryStream s3;
  ASSERT_TRUE(d.SaveToStream(s3));
  s3.SetPosition(0);
  ASSERT_TRUE(back.LoadFromStream(s3));
  EXPECT_EQ(back.ReadAheadCount, 0u);
}

}  // namespace
