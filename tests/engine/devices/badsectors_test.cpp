/*
 * Checks the list arithmetic behind bad sector handling without any device. FindBadSectorRange
 * tells how a piece of sectors should start, skipped or read, for how long, and which list entries
 * hold or touch it. RecordBadSector then takes that answer for a single failed sector and either
 * changes a listed range or starts or grows a pending one. The answer holds list indexes, so the
 * list must stay unchanged between the two calls.
 */
#include "engine/devices/badsectors.h"

#include <gtest/gtest.h>

namespace {

// The piece runs from s to e, both inclusive. count is how many sectors from s the answer covers,
// and an index of -1 means no such range.
struct LookupCase {
  const char* what;
  TBadSectorList ranges;
  int64_t s, e;
  bool skip;
  int64_t count;
  int containing, upper, lower;
};

TEST(BadSectorLookup, PiecesAgainstRanges) {
  // With the piece 0 to 63 and the range 60 to 70, sectors 0 to 59 can be read first, so count is
  // 60 and containing stays -1. When several ranges hold s, the first listed wins even if a later
  // one reaches further: 5 to 6 gives count 2 although 3 to 9 would give 5.
  const LookupCase cases[] = {
      {"no ranges", {}, 0, 63, false, 64, -1, -1, -1},
      {"range at the start", {{0, 2}}, 0, 63, true, 3, 0, -1, -1},
      {"range holds the whole piece", {{0, 100}}, 10, 20, true, 11, 0, -1, -1},
      {"range holds the end", {{60, 70}}, 0, 63, false, 60, -1, -1, -1},
      {"range strictly inside", {{10, 12}}, 0, 63, false, 10, -1, -1, -1},
      {"the nearest of two ranges inside", {{40, 41}, {10, 12}}, 0, 63, false, 10, -1, -1, -1},
      {"range after the piece", {{64, 70}}, 0, 63, false, 64, -1, -1, -1},
      {"first holding range in list order", {{5, 6}, {3, 9}}, 5, 20, true, 2, 0, -1, -1},
      {"upper neighbour", {{11, 20}}, 10, 10, false, 1, -1, 0, -1},
      {"lower neighbour", {{0, 9}}, 10, 10, false, 1, -1, -1, 0},
      {"last neighbour in list order", {{0, 9}, {5, 9}, {11, 12}, {11, 30}}, 10, 10, false, 1, -1, 3, 1},
  };
  for (const auto& c : cases) {
    const TBadSectorLookup r = FindBadSectorRange(c.ranges, c.s, c.e);
    EXPECT_EQ(r.skip, c.skip) << c.what;
    EXPECT_EQ(r.count, c.count) << c.what;
    EXPECT_EQ(r.containing, c.containing) << c.what;
    EXPECT_EQ(r.upper, c.upper) << c.what;
    EXPECT_EQ(r.lower, c.lower) << c.what;
  }
}

TEST(BadSectorLookup, RecordingGrowsTheRightRange) {
  // rangesAfter shows that a pending range stays out of the list; pendingAfter matters only where
  // pendingSet is true.
  struct Case {
    const char* what;
    TBadSectorList ranges;
    bool pending;
    int64_t sector;
    TBadSectorList rangesAfter;
    TBadSectorRange pendingAfter;
    bool pendingSet;
  } cases[] = {
      {"new pending range", {}, false, 10, {}, {10, 10}, true},
      {"extends the pending range", {}, true, 11, {}, {10, 11}, true},
      {"lowers the upper neighbour", {{11, 20}}, false, 10, {{10, 20}}, {}, false},
      {"raises the lower neighbour", {{0, 9}}, false, 10, {{0, 10}}, {}, false},
      {"already known", {{5, 15}}, false, 10, {{5, 15}}, {}, false},
  };
  for (const auto& c : cases) {
    TBadSectorList ranges = c.ranges;
    bool havePending = c.pending;
    TBadSectorRange pending{10, 10};
    const TBadSectorLookup look = FindBadSectorRange(ranges, c.sector, c.sector);
    RecordBadSector(ranges, look, c.sector, havePending, pending);
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(ranges.size(), c.rangesAfter.size()) << c.what;
    for (size_t i = 0; i < ranges.size(); ++i) {
      EXPECT_EQ(ranges[i].First, c.rangesAfter[i].First) << c.what;
      EXPECT_EQ(ranges[i].Last, c.rangesAfter[i].Last) << c.what;
    }
    EXPECT_EQ(havePending, c.pendingSet) << c.what;
    if (c.pendingSet) {
      EXPECT_EQ(pending.First, c.pendingAfter.First) << c.what;
      EXPECT_EQ(pending.Last, c.pendingAfter.Last) << c.what;
    }
  }
}

}  // namespace
