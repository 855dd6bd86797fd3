/*
 * Checks how far a position jumps ahead after read errors. ReadErrorSkip turns an error count into
 * a distance, and MoveToReadableArea adds it and tells whether the result is within the limit. On
 * failure the 64-bit form keeps the moved position, while the 32-bit form leaves it unchanged.
 */
#include "engine/devices/skiprule.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(ReadErrorSkip, GrowsWithTheErrorCount) {
  // Powers of e, rounded: e^4 is 54.6, so a count of 4 skips 55.
  const int64_t skips[] = {1, 3, 7, 20, 55, 148, 403};
  for (int n = 0; n < 7; ++n) EXPECT_EQ(ReadErrorSkip(n), skips[n]) << n;
  // Negative counts act like zero, and huge ones stop at the largest value instead of overflowing.
  EXPECT_EQ(ReadErrorSkip(-4), 1);
  EXPECT_EQ(ReadErrorSkip(1000), std::numeric_limits<int64_t>::max());
}

TEST(MoveToReadableArea, SixtyFourBitPositions) {
  int64_t pos = 100;
  EXPECT_TRUE(MoveToReadableArea(pos, 3, 1000));
  EXPECT_EQ(pos, 120);
  pos = 990;
  EXPECT_FALSE(MoveToReadableArea(pos, 3, 1000));
  EXPECT_EQ(pos, 1010);  // moved, but beyond the limit
  pos = 980;
  EXPECT_TRUE(MoveToReadableArea(pos, 3, 1000));  // exactly at the limit
  pos = (int64_t{1} << 40);
  EXPECT_TRUE(MoveToReadableArea(pos, 6, int64_t{1} << 41));
  EXPECT_EQ(pos, (int64_t{1} << 40) + 403);
  // The sum would overflow, so the position stops at the maximum.
  pos = std::numeric_limits<int64_t>::max() - 1;
  EXPECT_FALSE(MoveToReadableArea(pos, 100, 0));
  EXPECT_EQ(pos, std::numeric_limits<int64_t>::max());
}

TEST(MoveToReadableArea, ThirtyTwoBitPositions) {
  uint32_t pos = 100;
  EXPECT_TRUE(MoveToReadableArea(pos, 1000u, 3));
  EXPECT_EQ(pos, 120u);
  pos = 990;
  EXPECT_FALSE(MoveToReadableArea(pos, 1000u, 3));
  EXPECT_EQ(pos, 990u);  // unchanged
  pos = 0xFFFFFFF0u;
  EXPECT_FALSE(MoveToReadableArea(pos, 0xFFFFFFFFu, 3));  // would pass 32 bits
  EXPECT_EQ(pos, 0xFFFFFFF0u);
  EXPECT_FALSE(MoveToReadableArea(pos, 0xFFFFFFFFu, 1000));
}

}  // namespace
