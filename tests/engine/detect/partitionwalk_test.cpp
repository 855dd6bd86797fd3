// The partition walk over hand-made tables on a sparse in-memory device, so
// disks of any size cost nothing: relative starts, 64-bit sums, damaged
// chains; and the tests that name a volume's kind.
#include "engine/detect/partitionwalk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/detect/volumekind.h"
#include "engine/devices/device.h"
#include "tests/engine/detect/detectfixture.h"
#include "tests/support/logcapture.h"

namespace {

// One 16-byte slot of a partition table. index must be 0 to 3; start and sectors are 32 bits wide
// as on disk, and start is relative in extended tables.
struct Entry {
  int index;
  uint8_t type;
  uint32_t start;
  uint32_t sectors;
};

// Table sectors by number; every other sector reads as zeros.
class SparseDevice : public TDevice {
 public:
  // TotalSec alone sets the size; memory is used just for the tables added, so a disk of several
  // TiB costs nothing.
  explicit SparseDevice(int64_t totalSectors) { TotalSec = totalSectors; }
  // Builds the whole sector anew, so a second call for the same sector replaces the first table.
  // Slot 3 starts at 446 + 3 * 16 = 494 and ends at 510, right before the signature.
  void AddTable(int64_t sector, const std::vector<Entry>& entries) {
    std::vector<uint8_t>& s = sectors[sector];
    s.assign(512, 0);
    for (const Entry& e : entries) {
      uint8_t* p = s.data() + 446 + e.index * 16;
      p[4] = e.type;
      for (int i = 0; i < 4; ++i) {
        // Both numbers are stored little-endian: a start of 1000000 (0x000F4240) becomes the bytes
        // 40 42 0F 00.
        p[8 + i] = static_cast<uint8_t>(e.start >> (8 * i));
        p[12 + i] = static_cast<uint8_t>(e.sectors >> (8 * i));
      }
    }
    s[510] = 0x55;
    s[511] = 0xAA;
  }
  // The sector is recorded before the range check, so a read that fails shows up in reads too. A
  // table the walk refuses must therefore not be requested at all.
  bool ReadRaw(uint32_t count, void* buffer, int64_t sector) override {
    reads.push_back(sector);
    if (sector < 0 || sector + count > TotalSec) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    // Zeros go in first and the known tables are copied over them, so a read spanning several
    // sectors may mix tables and gaps.
    std::memset(out, 0, size_t{count} * 512);
    for (uint32_t i = 0; i < count; ++i) {
      auto it = sectors.find(sector + i);
      if (it != sectors.end()) std::memcpy(out + size_t{i} * 512, it->second.data(), 512);
    }
    return true;
  }
  std::map<int64_t, std::vector<uint8_t>> sectors;
  std::vector<int64_t> reads;
};

// A comparable copy of what the walk reports. start is absolute, already summed from the relative
// values; depth is 0 for the table at sector 0 and grows by one with each extended table followed.
struct Slot {
  uint8_t type;
  int64_t start;
  int64_t sectors;
  int depth;
  bool operator==(const Slot&) const = default;
};

// The type is widened to int because a uint8_t would print as a character, and the stream goes
// back to decimal for the sector numbers.
std::ostream& operator<<(std::ostream& os, const Slot& s) {
  return os << "{0x" << std::hex << int{s.type} << std::dec << " @" << s.start << " +" << s.sectors << " d" << s.depth
            << "}";
}

// tables is keyed by absolute sector, while the starts inside its entries are relative as on disk.
// slots and tablesRead are compared in order, so they also fix the order of the walk.
struct WalkCase {
  const char* name;
  int64_t totalSectors;
  std::map<int64_t, std::vector<Entry>> tables;
  std::vector<Slot> slots;          // reported, in order
  std::vector<int64_t> tablesRead;  // in order
  std::string logLine;              // logged once (when not empty)
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

constexpr int64_t k2T = int64_t{1} << 32;  // 2 TiB of 512-byte sectors

// A chain of count extended tables, one logical volume of 8 sectors each.
std::map<int64_t, std::vector<Entry>> Chain(int count) {
  std::map<int64_t, std::vector<Entry>> t;
  t[0] = {{0, 0x0F, 100, 100u * static_cast<uint32_t>(count)}};
  for (int i = 0; i < count; ++i) {
    // The volume starts one sector after its own table: table i lies at 100 + 100 * i, its volume
    // at 101 + 100 * i.
    std::vector<Entry> e = {{0, 0x01, 1, 8}};
    // Links count from the first extended partition at 100, so table 0 links with 100 to sector
    // 200. The last table gets no link, which leaves slot 1 free for the damaged cases below.
    if (i + 1 < count) e.push_back({1, 0x05, 100u * static_cast<uint32_t>(i + 1), 100});
    t[100 + 100 * i] = e;
  }
  return t;
}

std::vector<WalkCase> WalkCases() {
  std::vector<WalkCase> cases;
  cases.push_back({"PrimaryFat32At63", 100000, {{0, {{0, 0x0C, 63, 5000}}}}, {{0x0C, 63, 5000, 0}}, {0}, ""});
  cases.push_back({"LinuxAndEmptyTypesAreIgnored",
                   100000,
                   {{0, {{0, 0x83, 63, 5000}, {1, 0x00, 6000, 10}, {2, 0x82, 7000, 10}, {3, 0x06, 8000, 10}}}},
                   {{0x06, 8000, 10, 0}},
                   {0},
                   ""});
  // Data entries count from their table, links from the first extended
  // partition.
  cases.push_back({"ExtendedStartsAreRelative",
                   4000000,
                   {{0, {{0, 0x0F, 1000000, 2999000}}},
                    {1000000, {{0, 0x07, 63, 1000}, {1, 0x05, 2000000, 1000}}},
                    {3000000, {{0, 0x0B, 63, 1000}}}},
                   {{0x07, 1000063, 1000, 1}, {0x0B, 3000063, 1000, 2}},
                   {0, 1000000, 3000000},
                   ""});
  // Sums beyond 32 bits are not cut to 32 bits.
  cases.push_back({"StartsBeyondTwoTebibytes",
                   2 * k2T,
                   {{0, {{0, 0x0F, 0xF0000000u, 0x20000000u}}},
                    {0xF0000000, {{0, 0x0C, 0x20000000u, 4096}, {1, 0x05, 0x10000000u, 100}}},
                    {0x100000000, {{0, 0x06, 63, 4096}}}},
                   {{0x0C, 0x110000000, 4096, 1}, {0x06, 0x100000000 + 63, 4096, 2}},
                   {0, 0xF0000000, 0x100000000},
                   ""});
  // Sector 10000 is the first one past the end, and the entry at 100 has no length. The extended
  // table at 50000 is refused before any read, so sector 0 is the only one read.
  cases.push_back({"PartitionsOutsideTheDeviceAreRefused",
                   10000,
                   {{0, {{0, 0x06, 10000, 1}, {1, 0x0C, 20000, 10}, {2, 0x01, 100, 0}, {3, 0x0F, 50000, 10}}}},
                   {},
                   {0},
                   "TDriveList.DetectPartitions: Error! partition table at sector 50000 lies outside the device (10000 "
                   "sectors)"});
  // The volume behind a length past the end may still be whole.
  cases.push_back({"LengthPastTheEndIsCutThere",
                   10000,
                   {{0, {{0, 0x06, 100, 1000}, {1, 0x0C, 9000, 1001}, {2, 0x0F, 9500, 0xFFFFFFFFu}}},
                    {9500, {{0, 0x01, 10, 0xFFFFFFF0u}}}},
                   {{0x06, 100, 1000, 0}, {0x0C, 9000, 1000, 0}, {0x01, 9510, 490, 1}},
                   {0, 9500},
                   "TDriveList.DetectPartitions: partition of type 0x0C at sector 9000 (1001 sectors) runs past the "
                   "end of the device (10000 sectors); cut to 1000 sectors"});
  {
    // The added link resolves to 100 + 0 = 100, a table already walked; it is logged and not read
    // again.
    auto t = Chain(3);
    t[300].push_back({1, 0x05, 0, 100});  // the last table links back to the first
    cases.push_back({"CycleIsWalkedOnce",
                     10000,
                     t,
                     {{0x01, 101, 8, 1}, {0x01, 201, 8, 2}, {0x01, 301, 8, 3}},
                     {0, 100, 200, 300},
                     "TDriveList.DetectPartitions: Error! partition table at sector 100 is listed twice (damaged "
                     "partition table)"});
  }
  {
    auto t = Chain(1);
    // The same start of 0 means different sectors in the next two lines: 100 in the extended
    // table, whose links count from 100, and 0 in the first table, whose starts are absolute.
    t[100].push_back({1, 0x05, 0, 100});  // links to itself
    t[0].push_back({1, 0x05, 0, 10});     // the first table's link to itself
    cases.push_back({"SelfReferencesAreWalkedOnce",
                     10000,
                     t,
                     {{0x01, 101, 8, 1}},
                     {0, 100},
                     "TDriveList.DetectPartitions: Error! partition table at sector 0 is listed twice"});
  }
  {
    // Entry 2 resolves to 100 + 101 = 201, the volume of the table at 200. The expected slot has
    // type 0x06 and depth 1, so a table's own volumes are reported before its links are followed,
    // and the first listing wins.
    auto t = Chain(2);
    t[100].push_back({2, 0x06, 101, 8});  // the second table's volume, listed by the first as well
    cases.push_back({"VolumeListedTwiceIsReportedOnce",
                     10000,
                     t,
                     {{0x01, 101, 8, 1}, {0x06, 201, 8, 1}},
                     {0, 100, 200},
                     "TDriveList.DetectPartitions: partition at sector 201 is listed twice; skipped"});
  }
  {
    // The chain is five tables longer than the limit, and its last table at 100 * limit + 500
    // still fits on the device, so the depth limit and not the device end stops the walk. The
    // loops follow the constant, but the expected message spells out 128.
    std::vector<Slot> slots;
    std::vector<int64_t> read = {0};
    for (int i = 0; i < kMaxPartitionDepth; ++i) {
      slots.push_back({0x01, 101 + 100 * i, 8, i + 1});
      read.push_back(100 + 100 * i);
    }
    cases.push_back({"ChainEndsAtTheDepthLimit", 100 * (kMaxPartitionDepth + 10), Chain(kMaxPartitionDepth + 5), slots,
                     read, "TDriveList.DetectPartitions: Error! reclevel > 128 (damaged partition table)"});
  }
  return cases;
}

class PartitionWalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(PartitionWalkTest, ReportsEachVolumeOnce) {
  const WalkCase& c = GetParam();
  SparseDevice device(c.totalSectors);
  for (const auto& [sector, entries] : c.tables) device.AddTable(sector, entries);
  testsupport::LogCapture log;
  std::vector<Slot> slots;
  TPartitionWalk walk(device, [&](const TPartitionSlot& s) { slots.push_back({s.Type, s.Start, s.Sectors, s.Depth}); });
  walk.Walk(0, 0, 0);
  EXPECT_EQ(slots, c.slots);
  EXPECT_EQ(device.reads, c.tablesRead);
  // Each table costs exactly one device read, so the walk's own count must match the list.
  EXPECT_EQ(walk.TablesRead(), c.tablesRead.size());
  if (!c.logLine.empty()) {
    EXPECT_EQ(log.Count(c.logLine), 1) << c.logLine;
  }
}

// The case names become test names, so they must be unique and hold just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Tables, PartitionWalkTest, ::testing::ValuesIn(WalkCases()),
                         [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

TEST(PartitionWalkTest, LargeSectorsKeepTheTableAt446) {
  SparseDevice device(1000);
  device.BytesPerSector = 4096;
  // The sparse device serves 512 bytes per sector; a 4096-byte read of one
  // sector covers eight of its sectors, the table in the first.
  device.AddTable(0, {{0, 0x06, 8, 16}});
  std::vector<int64_t> starts;
  TPartitionWalk walk(device, [&](const TPartitionSlot& s) { starts.push_back(s.Start); });
  walk.Walk(0, 0, 0);
  // The start comes back as the table gives it, in sectors of the device, without scaling for the
  // larger sector size.
  EXPECT_EQ(starts, std::vector<int64_t>{8});
}

// The steps on fat build on each other: it starts as a copy of the NTFS sector and is changed
// field by field, so their order matters.
TEST(VolumeKind, BootSectorsAndNames) {
  std::vector<uint8_t> ntfs = detecttest::NtfsBootSector();
  EXPECT_EQ(VolumeKindOfBootSector(ntfs.data(), ntfs.size()), TVolumeKind::NTFS);
  // One byte short of a full sector gives no kind, even though the NTFS name is there.
  EXPECT_EQ(VolumeKindOfBootSector(ntfs.data(), 511), TVolumeKind::Unknown);
  std::vector<uint8_t> fat = ntfs;
  // Just the eight-byte name at offset 3 changes; the remaining fields are still plausible for
  // FAT.
  std::memcpy(fat.data() + 3, "mkfs.fat", 8);
  EXPECT_EQ(VolumeKindOfBootSector(fat.data(), fat.size()), TVolumeKind::FAT);
  // The sector size is a 16-bit little-endian value at offset 11. Changing its low byte turns
  // 0x0200 (512) into 0x0210 (528), which is no valid sector size.
  fat[11] = 0x10;  // 528 bytes per sector
  EXPECT_EQ(VolumeKindOfBootSector(fat.data(), fat.size()), TVolumeKind::Unknown);
  std::vector<uint8_t> zeros(512);
  EXPECT_EQ(VolumeKindOfBootSector(zeros.data(), zeros.size()), TVolumeKind::Unknown);

  // The name column is the expected result of the first lookup and the input of the second. UDF
  // keeps its own name but shares the kind CDFS with iso9660.
  const struct {
    const char* blkid;
    const char16_t* name;
    TVolumeKind kind;
  } names[] = {{"vfat", u"FAT", TVolumeKind::FAT},   {"msdos", u"FAT", TVolumeKind::FAT},
               {"ntfs", u"NTFS", TVolumeKind::NTFS}, {"iso9660", u"CDFS", TVolumeKind::CDFS},
               {"udf", u"UDF", TVolumeKind::CDFS},   {"ext4", u"", TVolumeKind::Unknown},
               {"swap", u"", TVolumeKind::Unknown},  {"", u"", TVolumeKind::Unknown}};
  for (const auto& n : names) {
    EXPECT_EQ(FileSystemNameOfBlkidType(n.blkid), n.name) << n.blkid;
    EXPECT_EQ(VolumeKindOfFileSystemName(n.name), n.kind) << n.blkid;
  }
  for (uint8_t type : {0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E})
    EXPECT_EQ(VolumeKindOfPartitionType(type), TVolumeKind::FAT);
  EXPECT_EQ(VolumeKindOfPartitionType(0x07), TVolumeKind::NTFS);
  // Extended types count as Unknown here because they hold further tables, not a volume;
  // IsExtendedPartitionType picks them out.
  for (uint8_t type : {0x00, 0x05, 0x0F, 0x83, 0x82, 0xEE})
    EXPECT_EQ(VolumeKindOfPartitionType(type), TVolumeKind::Unknown);
  EXPECT_TRUE(IsExtendedPartitionType(0x05));
  EXPECT_TRUE(IsExtendedPartitionType(0x0F));
  EXPECT_FALSE(IsExtendedPartitionType(0x85));
  EXPECT_NE(CreateDriveOfKind(TVolumeKind::FAT), nullptr);
  EXPECT_NE(CreateDriveOfKind(TVolumeKind::NTFS), nullptr);
  EXPECT_NE(CreateDriveOfKind(TVolumeKind::CDFS), nullptr);
  EXPECT_EQ(KindOfDrive(*CreateDriveOfKind(TVolumeKind::CDFS)), TVolumeKind::CDFS);
  // No drive class stands behind Raw, so callers must be ready for a null result.
  EXPECT_EQ(CreateDriveOfKind(TVolumeKind::Raw), nullptr);
}

}  // namespace
