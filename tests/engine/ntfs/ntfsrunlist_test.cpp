// Run lists on hand-made bytes: the decoding rules of count and offset
// fields, sparse runs, bad runs, and lookups across appended extents.
#include "engine/ntfs/ntfsrunlist.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

// Found by argument-dependent lookup, so beside the extent's own namespace.
static bool operator==(const TNTFSExtent& a, const TNTFSExtent& b) {
  return a.Vcn == b.Vcn && a.Lcn == b.Lcn && a.Length == b.Length;
}
// GoogleTest picks this up when a comparison fails, so the message shows VCN, LCN and length in
// place of raw bytes.
static void PrintTo(const TNTFSExtent& e, std::ostream* os) {
  *os << "{" << e.Vcn << ", " << e.Lcn << ", " << e.Length << "}";
}

namespace {

constexpr int64_t kHole = TNTFSExtent::kSparseLcn;

struct RunCase {
  // Also becomes the test name's suffix, so it has to be unique in the table and made of letters,
  // digits and underscores.
  const char* name;
  std::vector<uint8_t> bytes;
  int64_t firstVcn;
  int64_t clusterCount;  // 0: not checked
  // What the list must hold after Append, also when ok is false.
  std::vector<TNTFSExtent> extents;
  bool ok;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class NtfsRunListDecodeTest : public testing::TestWithParam<RunCase> {};

TEST_P(NtfsRunListDecodeTest, Decodes) {
  const RunCase& c = GetParam();
  TNTFSRunList list;
  EXPECT_EQ(list.Append(c.bytes, c.firstVcn, c.clusterCount), c.ok);
  EXPECT_EQ(list.Bad(), !c.ok);
  // Compared for bad lists too: a failed Append keeps the runs it decoded ahead of the bad one, as
  // in runs_before_bad_one_stay.
  EXPECT_EQ(list.Extents(), c.extents);
}

// A run's first byte gives the width of the count in its low half and of the offset in its high
// half; both fields are little-endian, and a zero byte ends the list. Offsets are signed and
// relative to the last allocated run. In sparse_keeps_base, 11 02 10 puts 2 clusters at 16, 01 03
// has no offset and makes a hole of 3, and 11 02 05 lands at 16 + 5 = 21. In negative_offset, F0
// is -16, so 0x100 becomes 0xF0. A run at 15 of 16 clusters ends at 31: it fits 31 clusters, not
// 30.
const RunCase kRunCases[] = {
    {"single", {0x11, 0x04, 0x20, 0x00}, 0, 0, {{0, 0x20, 4}}, true},
    {"first_vcn_carried", {0x11, 0x04, 0x20, 0x00}, 100, 0, {{100, 0x20, 4}}, true},
    {"sparse_keeps_base",
     {0x11, 0x02, 0x10, 0x01, 0x03, 0x11, 0x02, 0x05, 0x00},
     0,
     0,
     {{0, 16, 2}, {2, kHole, 3}, {5, 21, 2}},
     true},
    {"negative_offset", {0x21, 0x08, 0x00, 0x01, 0x11, 0x04, 0xF0, 0x00}, 0, 0, {{0, 0x100, 8}, {8, 0xF0, 4}}, true},
    {"zero_offset_is_not_sparse", {0x11, 0x01, 0x07, 0x11, 0x01, 0x00}, 0, 0, {{0, 7, 1}, {1, 7, 1}}, true},
    {"eight_byte_fields", {0x88, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0x00}, 0, 0, {{0, 16, 1}}, true},
    {"ends_at_end_of_bytes", {0x11, 0x02, 0x10}, 0, 0, {{0, 16, 2}}, true},
    {"ends_at_volume_end", {0x11, 0x10, 0x0F, 0x00}, 0, 31, {{0, 15, 16}}, true},
    {"nine_byte_count_is_bad", {0x19, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x00}, 0, 0, {}, false},
    {"nine_byte_offset_is_bad", {0x91, 0x01, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x00}, 0, 0, {}, false},
    {"count_width_zero_is_bad", {0x10, 0x05, 0x00}, 0, 0, {}, false},
    {"zero_count_is_bad", {0x11, 0x00, 0x05, 0x00}, 0, 0, {}, false},
    {"lcn_below_zero_is_bad", {0x11, 0x01, 0xFF, 0x00}, 0, 0, {}, false},
    {"run_past_volume_is_bad", {0x11, 0x10, 0x0F, 0x00}, 0, 30, {}, false},
    {"truncated_entry_is_bad", {0x21, 0x04, 0x10}, 0, 0, {}, false},
    {"runs_before_bad_one_stay", {0x11, 0x02, 0x10, 0x11, 0x01, 0x80, 0x00}, 0, 0, {{0, 16, 2}}, false},
    {"count_above_int64_is_bad", {0x18, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, 0, 0, {}, false},
    {"lcn_end_overflow_is_bad", {0x81, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}, 0, 0, {}, false},
    {"lcn_sum_overflow_is_bad",
     {0x81, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x81,
      0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00},
     0,
     0,
     {{0, int64_t{1} << 62, 1}},
     false},
    {"vcn_overflow_is_bad", {0x11, 0x05, 0x10, 0x00}, INT64_MAX - 2, 0, {}, false},
    {"negative_first_vcn_is_bad", {0x11, 0x05, 0x10, 0x00}, -1, 0, {}, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, NtfsRunListDecodeTest, testing::ValuesIn(kRunCases),
                         [](const testing::TestParamInfo<RunCase>& param) { return std::string(param.param.name); });

TEST(NtfsRunListTest, FindAcrossExtents) {
  // Two extents of one attribute: VCN 0..9 (a hole in the middle) and
  // 10..29, each run list with its own LCN base.
  TNTFSRunList list;
  // Decodes to 4 clusters at 0x40, a hole of 2, and 4 clusters at 0x40 + 0x10 = 0x50, which covers
  // VCN 0..9.
  const std::vector<uint8_t> first = {0x11, 0x04, 0x40, 0x01, 0x02, 0x11, 0x04, 0x10, 0x00};
  // The base starts again at zero: the first run lies at 0x30, not at 0x50 + 0x30. The second has
  // a two-byte offset of 0x100 and lies at 0x130.
  const std::vector<uint8_t> second = {0x11, 0x0A, 0x30, 0x21, 0x0A, 0x00, 0x01, 0x00};
  ASSERT_TRUE(list.Append(first, 0, 1000));
  ASSERT_TRUE(list.Append(second, 10, 1000));
  // The end is exclusive: 10 clusters from the first list and 20 from the second.
  EXPECT_EQ(list.EndVcn(), 30);
  EXPECT_EQ(list.FirstAllocatedLcn(), 0x40);
  struct Probe {
    int64_t vcn;
    int64_t extentVcn;  // -1: none
    // Start of the whole extent, not the cluster of the probed VCN: VCN 3 still expects 0x40.
    int64_t lcn;
  };
  // Takes the first and last VCN of each extent, then values just outside the list on both sides
  // and the largest possible one.
  const Probe probes[] = {{0, 0, 0x40}, {3, 0, 0x40},   {4, 4, kHole},     {5, 4, kHole},   {6, 6, 0x50},
                          {9, 6, 0x50}, {10, 10, 0x30}, {19, 10, 0x30},    {20, 20, 0x130}, {29, 20, 0x130},
                          {30, -1, 0},  {-1, -1, 0},    {INT64_MAX, -1, 0}};
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.vcn);
    const TNTFSExtent* e = list.Find(p.vcn);
    if (p.extentVcn < 0) {
      EXPECT_EQ(e, nullptr);
      continue;
    }
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Vcn, p.extentVcn);
    EXPECT_EQ(e->Lcn, p.lcn);
  }
}

TEST(NtfsRunListTest, GapsBetweenExtentsFindNothing) {
  TNTFSRunList list;
  ASSERT_TRUE(list.Append(std::vector<uint8_t>{0x11, 0x02, 0x10, 0x00}, 0, 0));
  // Starts at 5 although the first list ends at 2. Append accepts the gap, and VCN 2..4 then
  // belong to no extent, unlike a sparse run, which Find does return.
  ASSERT_TRUE(list.Append(std::vector<uint8_t>{0x11, 0x02, 0x20, 0x00}, 5, 0));
  EXPECT_NE(list.Find(1), nullptr);
  EXPECT_EQ(list.Find(2), nullptr);
  EXPECT_EQ(list.Find(4), nullptr);
  ASSERT_NE(list.Find(6), nullptr);
  EXPECT_EQ(list.Find(6)->Lcn, 0x20);
}

TEST(NtfsRunListTest, ExtentBeforeTheEndIsRejected) {
  TNTFSRunList list;
  ASSERT_TRUE(list.Append(std::vector<uint8_t>{0x11, 0x08, 0x10, 0x00}, 0, 0));
  // VCN 4 lies inside the 0..7 already held, so nothing is added, the list turns bad and its end
  // stays at 8.
  EXPECT_FALSE(list.Append(std::vector<uint8_t>{0x11, 0x08, 0x40, 0x00}, 4, 0));
  EXPECT_TRUE(list.Bad());
  ASSERT_EQ(list.Extents().size(), 1u);
  EXPECT_EQ(list.EndVcn(), 8);
  // Clear has to drop the bad mark along with the extents, or the object could not be used for
  // another attribute.
  list.Clear();
  EXPECT_TRUE(list.Empty());
  EXPECT_FALSE(list.Bad());
  EXPECT_EQ(list.EndVcn(), 0);
  EXPECT_EQ(list.Find(0), nullptr);
}

TEST(NtfsRunListTest, FirstAllocatedLcnPassesOverHoles) {
  TNTFSRunList list;
  EXPECT_EQ(list.FirstAllocatedLcn(), -1);
  // A hole of 16 clusters alone: the list is not empty, yet there is still no allocated cluster to
  // report.
  ASSERT_TRUE(list.Append(std::vector<uint8_t>{0x01, 0x10, 0x00}, 0, 0));
  EXPECT_EQ(list.FirstAllocatedLcn(), -1);
  ASSERT_TRUE(list.Append(std::vector<uint8_t>{0x11, 0x10, 0x22, 0x00}, 16, 0));
  EXPECT_EQ(list.FirstAllocatedLcn(), 0x22);
}

}  // namespace
