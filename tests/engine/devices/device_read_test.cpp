// The sector read of TDevice: known bad ranges, the split after an error,
// the recording of new bad sectors, the retry prompt and the read-ahead
// cache, over an in-memory device with a fault map.
#include <gtest/gtest.h>

#include <string>

#include "engine/devices/device.h"
#include "engine/devices/readaheadcache.h"
#include "tests/engine/devices/devicetestutil.h"
#include "tests/support/scriptedprompts.h"

namespace {

using devicetest::Bytes;
using devicetest::FaultyDevice;
using devicetest::HoldsSector;
using devicetest::IsFilled;
using devicetest::ScopedCache;
using devicetest::ScopedDeviceOptions;
using Calls = std::vector<std::pair<int64_t, uint32_t>>;

constexpr uint32_t kBps = 512;

// Checks that each sector of a read is filled exactly when it is listed.
void ExpectFilled(const Bytes& out, int64_t first, uint32_t count, const std::set<int64_t>& filled, const char* what) {
  // Buffer position i belongs to sector first + i. Checking the pattern of each readable sector
  // also catches a piece that was read correctly but stored at the wrong place.
  for (uint32_t i = 0; i < count; ++i) {
    if (filled.count(first + i))
      EXPECT_TRUE(IsFilled(out, i, kBps)) << what << ": sector " << first + i;
    else
      EXPECT_TRUE(HoldsSector(out, i, first + i, kBps)) << what << ": sector " << first + i;
  }
}

// ranges is what the device already knows, faults what it will fail to read. filled must name both
// kinds within the request, and rangesAfter is compared in list order.
struct RangeCase {
  const char* what;
  TBadSectorList ranges;
  std::set<int64_t> faults;
  int64_t sector;
  uint32_t count;
  Calls calls;                  // empty: not compared
  std::set<int64_t> filled;
  TBadSectorList rangesAfter;
};

// Unreadable sectors are filled without asking (the default of the option
// IgnoreAllErrors), so each case shows only the range handling.
TEST(DeviceRead, KnownRangesAndNewBadSectors) {
  // In the row with two ranges inside, the request 0 to 9 becomes reads of 0 to 4, 6 and 9, while
  // 5, 7 and 8 are filled unread. In the first split row the read of eight sectors fails because
  // of sector 4, so each sector is read again alone, nine calls in all, and the seven good ones
  // keep their data.
  const RangeCase cases[] = {
      {"range at the start", {{0, 2}}, {}, 0, 64, {{3, 61}}, {0, 1, 2}, {{0, 2}}},
      {"request ends inside a range", {{60, 70}}, {}, 0, 64, {{0, 60}}, {60, 61, 62, 63}, {{60, 70}}},
      {"range strictly inside the piece", {{10, 12}}, {}, 0, 64, {{0, 10}, {13, 51}}, {10, 11, 12}, {{10, 12}}},
      {"two ranges inside", {{5, 5}, {7, 8}}, {}, 0, 10, {{0, 5}, {6, 1}, {9, 1}}, {5, 7, 8}, {{5, 5}, {7, 8}}},
      {"one bad sector: split, recorded", {}, {4}, 0, 8,
       {{0, 8}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}, {4}, {{4, 4}}},
      {"two bad sectors in a row: one range", {}, {4, 5}, 0, 8, {}, {4, 5}, {{4, 5}}},
      {"two apart: two ranges", {}, {2, 5}, 0, 8, {}, {2, 5}, {{2, 2}, {5, 5}}},
      {"bad sector before a range lowers its First", {{8, 20}}, {7}, 0, 8, {}, {7}, {{7, 20}}},
      {"bad sector after a range raises its Last", {{0, 9}}, {10}, 10, 4, {{10, 4}, {10, 1}, {11, 1}, {12, 1}, {13, 1}},
       {10}, {{0, 10}}},
      {"known range and a new bad sector", {{0, 1}}, {3}, 0, 6, {{2, 4}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}, {0, 1, 3},
       {{0, 1}, {3, 3}}},
  };
  for (const auto& c : cases) {
    ScopedDeviceOptions options;
    FaultyDevice dev(1000);
    ASSERT_EQ(dev.CollectBadSectors, 1) << "AddBadSecAutomatically is on by default";
    dev.BadSectors = c.ranges;
    dev.bad = c.faults;
    Bytes out(size_t{c.count} * kBps);
    ASSERT_TRUE(dev.ReadSecUncached(c.count, out.data(), true, c.sector)) << c.what;
    if (!c.calls.empty()) {
      EXPECT_EQ(dev.calls, c.calls) << c.what;
    }
    ExpectFilled(out, c.sector, c.count, c.filled, c.what);
    EXPECT_EQ(dev.FilledSectors(), c.filled.size()) << c.what;
    ASSERT_EQ(dev.BadSectors.size(), c.rangesAfter.size()) << c.what;
    for (size_t i = 0; i < c.rangesAfter.size(); ++i) {
      EXPECT_EQ(dev.BadSectors[i].First, c.rangesAfter[i].First) << c.what << " range " << i;
      EXPECT_EQ(dev.BadSectors[i].Last, c.rangesAfter[i].Last) << c.what << " range " << i;
    }
  }
}

TEST(DeviceRead, WithoutCollectingNoRangeIsUsedOrRecorded) {
  ScopedDeviceOptions options;
  // Set before the device is made, since CollectBadSectors is already 0 right after construction.
  options.addBadSecAutomatically = false;
  FaultyDevice dev(100);
  EXPECT_EQ(dev.CollectBadSectors, 0);
  dev.BadSectors = {{0, 2}};
  dev.bad = {5};
  Bytes out(8 * kBps);
  ASSERT_TRUE(dev.ReadSecUncached(8, out.data(), true, 0));
  EXPECT_EQ(dev.calls.front(), std::make_pair(int64_t{0}, 8u));  // the range is read too
  ExpectFilled(out, 0, 8, {5}, "not collecting");
  // Sector 5 was filled but not recorded, and the range given by hand is left as it was.
  ASSERT_EQ(dev.BadSectors.size(), 1u);
  EXPECT_EQ(dev.BadSectors[0].Last, 2);
}

TEST(DeviceRead, SectorsOutsideTheDevice) {
  ScopedDeviceOptions options;
  FaultyDevice dev(100);
  Bytes out(4 * kBps);
  // A device of 100 sectors ends at sector 99, so 100 is the first number outside it.
  EXPECT_FALSE(dev.ReadSecUncached(1, out.data(), true, 100));
  EXPECT_FALSE(dev.ReadSecUncached(1, out.data(), true, -1));
  EXPECT_FALSE(dev.ReadSec(1, out.data(), true, 100));
  // The requests are refused before the device is asked for anything.
  EXPECT_TRUE(dev.calls.empty());
  // A request that would run past the largest sector number.
  FaultyDevice endless(INT64_MAX);
  // The start lies inside the device, but the fourth sector would be INT64_MAX + 1, so the end
  // cannot be computed in 64 bits without overflow.
  EXPECT_FALSE(endless.ReadSec(4, out.data(), true, INT64_MAX - 2));
  EXPECT_TRUE(endless.calls.empty());
  // Sector numbers beyond 32 bits.
  FaultyDevice big(int64_t{1} << 36);
  // Cut to 32 bits, this start would become sector 3.
  ASSERT_TRUE(big.ReadSec(4, out.data(), true, (int64_t{1} << 35) + 3));
  EXPECT_TRUE(HoldsSector(out, 3, (int64_t{1} << 35) + 6, kBps));
}

// The retry prompt: the request's sector 3 fails.
class RetryPromptTest : public ::testing::Test {
 protected:
  // With the default option errors are filled silently and no prompt would appear.
  void SetUp() override {
    options.ignoreAllErrors = false;
    dev.BadSectors = {};
  }
  // Goes past the read-ahead cache, so the device sees exactly the request for sectors 0 to 7 and
  // then its split.
  bool Read() { return dev.ReadSecUncached(8, out.data(), true, 0); }
  // Members are constructed in this order, so the options exist before the device is made and
  // outlive it.
  ScopedDeviceOptions options;
  FaultyDevice dev{100};
  Bytes out = Bytes(8 * kBps);
  testsupport::ScriptedPrompts prompts;
};

TEST_F(RetryPromptTest, MessageAndCaption) {
  dev.bad = {3};
  prompts.AnswerRetry(raIgnore);
  ASSERT_TRUE(Read());
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0].caption, u"Read error");
  // LBA is the failing sector and blocks counts what is left of the request from there: 8 - 3 = 5.
  EXPECT_EQ(prompts.asked()[0].text,
            u"Error reading sector!\r\nDevice: fake LBA: 3, blocks: 5\r\n\r\nAbort, Retry or Ignore?");
}

TEST_F(RetryPromptTest, RetryReadsTheSectorAgainAndKeepsItRecorded) {
  dev.failTimes[3] = 3;  // the first read, the single read and one retry fail
  prompts.AnswerRetry(raRetry);
  prompts.AnswerRetry(raRetry);
  ASSERT_TRUE(Read());
  ExpectFilled(out, 0, 8, {}, "retry");
  // The second retry delivered real data, so nothing counts as filled, but the record made by the
  // failure is not taken back.
  EXPECT_EQ(dev.FilledSectors(), 0u);
  ASSERT_EQ(dev.BadSectors.size(), 1u);
  EXPECT_EQ(dev.BadSectors[0].First, 3);
  EXPECT_EQ(dev.BadSectors[0].Last, 3);
}

// Once sector 3 has failed alone, the known range is 3 to 9 and holds it. A retry that looked up
// the ranges again would skip the sector and fill it; the device must be read instead.
TEST_F(RetryPromptTest, RetryReadsASectorThatJoinedAKnownRange) {
  dev.BadSectors = {{4, 9}};
  dev.failTimes[3] = 3;  // fails alone (lowering the range to 3) and on the first retry
  prompts.AnswerRetry(raRetry);
  prompts.AnswerRetry(raRetry);
  ASSERT_TRUE(dev.ReadSecUncached(4, out.data(), true, 0));
  ExpectFilled(out, 0, 4, {}, "retry inside a range");
  ASSERT_EQ(dev.BadSectors.size(), 1u);
  EXPECT_EQ(dev.BadSectors[0].First, 3);
}

TEST_F(RetryPromptTest, IgnoreFillsAndGoesOn) {
  dev.bad = {3};
  prompts.AnswerRetry(raIgnore);
  ASSERT_TRUE(Read());
  // Sectors 4 to 7 must still hold their own data, so the read went on after the answer.
  ExpectFilled(out, 0, 8, {3}, "ignore");
  EXPECT_EQ(dev.FilledSectors(), 1u);
}

TEST_F(RetryPromptTest, AbortFailsTheReadAndKeepsTheRecord) {
  dev.bad = {3};
  prompts.AnswerRetry(raAbort);
  EXPECT_FALSE(Read());
  // The new range has to reach the list even though the read ends early.
  ASSERT_EQ(dev.BadSectors.size(), 1u);
  EXPECT_EQ(dev.BadSectors[0].First, 3);
}

// Sector 3 brings the only prompt; sector 6 is then filled under the flag the answer set.
TEST_F(RetryPromptTest, IgnoreAllTriesOnceMoreThenFillsEveryLaterSector) {
  dev.bad = {3, 6};
  prompts.AnswerRetry(raIgnoreAll);
  ASSERT_TRUE(Read());
  EXPECT_EQ(prompts.asked().size(), 1u);
  EXPECT_TRUE(options.ignoreAllBadSec);
  ExpectFilled(out, 0, 8, {3, 6}, "ignore all");
  int readsOf3 = 0;
  // Counts only reads of sector 3 alone; the first read of all eight sectors does not match. One
  // such read comes before the prompt and one after it.
  for (const auto& c : dev.calls) readsOf3 += c == std::make_pair(int64_t{3}, 1u);
  EXPECT_EQ(readsOf3, 2);
}

TEST_F(RetryPromptTest, RetryAllSetsItsFlagAndRetries) {
  // The read of eight sectors and the single read fail, so the first retry succeeds after one
  // prompt.
  dev.failTimes[3] = 2;
  prompts.AnswerRetry(raRetryAll);
  ASSERT_TRUE(Read());
  EXPECT_TRUE(options.retryAllBadSec);
  ExpectFilled(out, 0, 8, {}, "retry all");
}

// With prompts switched off and errors not ignored there is nobody to decide, so the read returns
// false instead of handing out filled data.
TEST_F(RetryPromptTest, WithoutShowingErrorsTheReadFails) {
  dev.bad = {3};
  EXPECT_FALSE(dev.ReadSecUncached(8, out.data(), false, 0));
  EXPECT_TRUE(prompts.asked().empty());
}

TEST_F(RetryPromptTest, IgnoreAllErrorsAsksNothing) {
  options.ignoreAllErrors = true;
  dev.bad = {3};
  // The option wins over the false argument: the same fault now gives a successful read with
  // sector 3 filled.
  ASSERT_TRUE(dev.ReadSecUncached(8, out.data(), false, 0));
  ExpectFilled(out, 0, 8, {3}, "IgnoreAllErrors");
}

// The read-ahead cache with 16-sector slots.
class ReadAheadTest : public ::testing::Test {
 protected:
  // Both settings belong to the device, while the slots sit in the shared ReadAheadCache.
  void SetUp() override {
    dev.CacheEnabled = 1;
    dev.ReadAheadCount = 16;
  }
  ScopedDeviceOptions options;
  ScopedCache cache;
  FaultyDevice dev{10000};
  Bytes out = Bytes(64 * kBps);
};

TEST_F(ReadAheadTest, HitsAreServedFromTheSlot) {
  // A miss on one sector fetches sectors 0 to 15, so the next request for 5 to 7 needs no device
  // read.
  ASSERT_TRUE(dev.ReadSec(1, out.data(), true, 0));
  ASSERT_TRUE(dev.ReadSec(3, out.data(), true, 5));
  EXPECT_EQ(dev.calls, (Calls{{0, 16}}));
  ExpectFilled(out, 5, 3, {}, "hit");
  // A request that runs past the slot: the rest comes from a new slot.
  ASSERT_TRUE(dev.ReadSec(4, out.data(), true, 14));
  // Sectors 14 and 15 come from the first slot; 16 and 17 cause the second fetch, which starts
  // where the first slot ended.
  EXPECT_EQ(dev.calls, (Calls{{0, 16}, {16, 16}}));
  ExpectFilled(out, 14, 4, {}, "across slots");
  // The cut at the end of the device.
  ASSERT_TRUE(dev.ReadSec(1, out.data(), true, 9995));
  // Sixteen sectors from 9995 would pass the end at 10000, so only five are fetched.
  EXPECT_EQ(dev.calls.back(), std::make_pair(int64_t{9995}, 5u));
}

TEST_F(ReadAheadTest, AgesAndEviction) {
  for (int64_t area : {0, 100, 200, 300}) ASSERT_TRUE(dev.ReadSec(1, out.data(), true, area));
  // A refilled slot starts at 15; the miss and the lookup after the refill
  // each make the other slots one younger.
  EXPECT_EQ(ReadAheadCache.Slot(0).Age, 9);
  EXPECT_EQ(ReadAheadCache.Slot(1).Age, 11);
  EXPECT_EQ(ReadAheadCache.Slot(3).Age, 15);
  ASSERT_TRUE(dev.ReadSec(1, out.data(), true, 1));  // two hits on slot 0
  ASSERT_TRUE(dev.ReadSec(1, out.data(), true, 2));
  // A hit adds one to its own slot and takes one from the others, so two hits turn 9 into 11 here
  // and 11 into 9 for slot 1. That makes slot 1 the next to go, although slot 0 was filled
  // earlier.
  EXPECT_EQ(ReadAheadCache.Slot(0).Age, 11);
  EXPECT_EQ(ReadAheadCache.Slot(1).Age, 9);
  ASSERT_TRUE(dev.ReadSec(1, out.data(), true, 400));  // evicts the lowest age: slot 1
  EXPECT_EQ(ReadAheadCache.Slot(1).First, 400);
  EXPECT_EQ(ReadAheadCache.Slot(0).First, 0);
  dev.calls.clear();
  // Sector 101 lay in the evicted slot, which began at 100. It now misses, and the new slot begins
  // at the requested sector.
  ASSERT_TRUE(dev.ReadSec(1, out.data(), true, 101));
  EXPECT_EQ(dev.calls, (Calls{{101, 16}}));
}

// Every read here starts at sector 0, so if an earlier one had filled a slot, a later one-sector
// read would be missing from calls.
TEST_F(ReadAheadTest, SwitchesAndLongRequestsReadDirectly) {
  ReadAheadCacheEnabled = false;
  ASSERT_TRUE(dev.ReadSec(1, out.data(), true, 0));
  ReadAheadCacheEnabled = true;
  // The return value is the previous setting: true here, false when it is switched on again below.
  EXPECT_TRUE(dev.SetCacheEnabled(false));
  ASSERT_TRUE(dev.ReadSec(1, out.data(), true, 0));
  EXPECT_FALSE(dev.SetCacheEnabled(true));
  // After this the device reads one sector directly although its cache is enabled, so the count is
  // set again before the last request.
  dev.ResetReadAhead();
  ASSERT_TRUE(dev.ReadSec(1, out.data(), true, 0));
  dev.ReadAheadCount = 16;
  // 40 sectors exceed the 16-sector slot, so the request goes to the device in one piece.
  ASSERT_TRUE(dev.ReadSec(40, out.data(), true, 0));
  EXPECT_EQ(dev.calls, (Calls{{0, 1}, {0, 1}, {0, 1}, {0, 40}}));
  ExpectFilled(out, 0, 40, {}, "direct");
}

TEST_F(ReadAheadTest, ABadSectorAheadNeitherFailsNorPrompts) {
  options.ignoreAllErrors = false;
  testsupport::ScriptedPrompts prompts;  // any prompt fails the test
  dev.bad = {10};
  ASSERT_TRUE(dev.ReadSec(2, out.data(), true, 0));
  ExpectFilled(out, 0, 2, {}, "request before the bad sector");
  EXPECT_EQ(dev.FilledSectors(), 0u);
  // The fetch of 16 sectors fails because of sector 10, which nobody asked for, so only the two
  // requested sectors are read again.
  EXPECT_EQ(dev.calls, (Calls{{0, 16}, {0, 2}}));
  // The failed area is read directly from now on.
  ASSERT_TRUE(dev.ReadSec(2, out.data(), true, 4));
  EXPECT_EQ(dev.calls.back(), std::make_pair(int64_t{4}, 2u));
  // A failure met only by reading ahead leaves no record; otherwise sector 10 would be skipped
  // later without ever being asked about.
  EXPECT_TRUE(dev.BadSectors.empty());
  // The request that holds the bad sector asks.
  prompts.AnswerRetry(raIgnore);
  ASSERT_TRUE(dev.ReadSec(2, out.data(), true, 9));
  ExpectFilled(out, 9, 2, {10}, "request with the bad sector");
  EXPECT_EQ(dev.FilledSectors(), 1u);
}

TEST_F(ReadAheadTest, SlotsStopBeforeKnownRangesAndHoldNoFilledSectors) {
  dev.BadSectors = {{8, 9}};
  ASSERT_TRUE(dev.ReadSec(1, out.data(), true, 0));
  // The slot is cut to sectors 0 to 7, just before the known range at 8.
  EXPECT_EQ(dev.calls, (Calls{{0, 8}}));
  ASSERT_TRUE(dev.ReadSec(4, out.data(), true, 6));
  ExpectFilled(out, 6, 4, {8, 9}, "into the range");
  EXPECT_EQ(dev.FilledSectors(), 2u);
  // The count of filled sectors belongs to the latest request. Sectors 6 and 7 lie before the
  // range, so it goes from 2 back to 0.
  ASSERT_TRUE(dev.ReadSec(2, out.data(), true, 6));
  EXPECT_EQ(dev.FilledSectors(), 0u);
}

TEST_F(ReadAheadTest, SlotsFollowTheSectorSizeAndAreReleased) {
  dev.ReadAheadCount = 100000;
  // The wish for 100000 sectors is capped by bytes, not sectors: 2048 * 512 and, further down, 256
  // * 4096 both make 1 MiB.
  EXPECT_EQ(dev.ReadAheadSectors(), 2048u);  // 1 MiB of 512-byte sectors
  ASSERT_TRUE(dev.ReadSec(1, out.data(), true, 0));
  EXPECT_EQ(dev.calls.back(), std::make_pair(int64_t{0}, 2048u));
  dev.BytesPerSector = 4096;
  EXPECT_EQ(dev.ReadAheadSectors(), 256u);
  Bytes big(4096);
  // Going by number alone, sector 1 lies in the slot of sectors 0 to 2047, but with 4096-byte
  // sectors it starts at byte 4096 instead of 512, so the sector size has to match too.
  ASSERT_TRUE(dev.ReadSec(1, big.data(), true, 1));  // not served by the 512-byte slot
  EXPECT_EQ(dev.calls.back(), std::make_pair(int64_t{1}, 256u));
  const TDevice* gone = nullptr;
  {
    FaultyDevice other(100);
    other.CacheEnabled = 1;
    other.ReadAheadCount = 8;
    ASSERT_TRUE(other.ReadSec(1, out.data(), true, 0));
    // Kept only to compare addresses once the device has been destroyed.
    gone = &other;
  }
  int held = 0;
  for (int i = 0; i < TReadAheadCache::kSlots; ++i) {
    EXPECT_NE(ReadAheadCache.Slot(i).Device, gone) << i;
    held += ReadAheadCache.Slot(i).Device == &dev;
  }
  // Both slots of dev remain, one for each sector size, while the slot of the destroyed device was
  // given up.
  EXPECT_EQ(held, 2);
}

}  // namespace
