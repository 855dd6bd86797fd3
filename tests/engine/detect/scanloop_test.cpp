// The scan loop over an in-memory device whose sectors carry their numbers:
// every sector of the range reaches every analyser once, in order, with its
// own bytes and the look-ahead behind it; each sector is read from the
// device once; read errors follow the prompt or are scanned as blanks.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/detect/scanloop.h"
#include "tests/engine/devices/devicetestutil.h"
#include "tests/support/scriptedprompts.h"

namespace {

using devicetest::FaultyDevice;
using devicetest::SectorByte;

// Records what it was handed and checks the bytes against the device's
// pattern (a sector scanned as blanks holds 0x20 bytes).
class RecordingAnalyser : public TScanAnalyser {
 public:
  explicit RecordingAnalyser(uint32_t lookAhead, uint32_t bps = 512) : lookAhead_(lookAhead), bps_(bps) {}
  uint32_t LookAheadBytes() const override { return lookAhead_; }
  void AnalyseSec(int64_t sector, const uint8_t* data, uint32_t available) override {
    sectors.push_back(sector);
    availables.push_back(available);
    bool blank = true;
    for (uint32_t k = 0; k < bps_; ++k) blank = blank && data[k] == 0x20;
    if (blank) {
      blanks.push_back(sector);
      return;
    }
    // The sector's own bytes and the last byte of what is available.
    if (data[0] != SectorByte(sector, 0) || data[bps_ - 1] != SectorByte(sector, bps_ - 1)) ++wrongBytes;
    const int64_t lastSector = sector + (available - 1) / bps_;
    if (!unreadable.count(lastSector) && data[available - 1] != SectorByte(lastSector, bps_ - 1)) ++wrongBytes;
  }

  std::vector<int64_t> sectors;
  std::vector<uint32_t> availables;
  std::vector<int64_t> blanks;
  int wrongBytes = 0;
  // Sectors the device cannot read (their bytes are blanks).
  std::set<int64_t> unreadable;

 private:
  uint32_t lookAhead_;
  uint32_t bps_;
};

struct BlockCase {
  const char* name;
  int64_t deviceSectors;
  int64_t first;
  int64_t count;
  uint32_t lookAheadBytes;
  // Device reads of the scan.
  size_t reads;
  // Sectors the last read fetched.
  uint32_t lastReadSectors;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class ScanLoopBlocks : public ::testing::TestWithParam<BlockCase> {};

// Every sector of the case's range reached a once, in order, with its
// look-ahead, and b in the same order.
void ExpectEverySectorInOrder(const BlockCase& c, const RecordingAnalyser& a, const RecordingAnalyser& b) {
  const int64_t end = std::min(c.first + c.count, c.deviceSectors);
  const int64_t lookAhead = ScanLookAheadSectors(c.lookAheadBytes, 512);
  ASSERT_EQ(a.sectors.size(), static_cast<size_t>(end - c.first));
  for (size_t i = 0; i < a.sectors.size(); ++i) {
    const int64_t sector = c.first + static_cast<int64_t>(i);
    ASSERT_EQ(a.sectors[i], sector);
    ASSERT_EQ(a.availables[i], std::min(lookAhead, end - sector) * 512) << "sector " << sector;
  }
  EXPECT_EQ(b.sectors, a.sectors);
}

TEST_P(ScanLoopBlocks, FeedsEverySectorOnceInOrderWithItsLookAhead) {
  const BlockCase& c = GetParam();
  devicetest::ScopedDeviceOptions options;
  FaultyDevice device(c.deviceSectors);
  RecordingAnalyser a(c.lookAheadBytes), b(0);
  ASSERT_EQ(RunScan(device, {c.first, c.count}, {&a, &b}), TScanEnd::Completed);

  ExpectEverySectorInOrder(c, a, b);
  const int64_t end = std::min(c.first + c.count, c.deviceSectors);
  EXPECT_EQ(a.wrongBytes, 0);
  EXPECT_TRUE(a.blanks.empty());
  ASSERT_EQ(device.calls.size(), c.reads);
  EXPECT_EQ(device.calls.back().second, c.lastReadSectors);
  int64_t read = 0;
  for (const auto& [sector, count] : device.calls) {
    EXPECT_EQ(sector, c.first + read);
    read += count;
  }
  EXPECT_EQ(read, end - c.first);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, ScanLoopBlocks,
    ::testing::Values(BlockCase{"Range100", 1000, 0, 100, 0, 1, 100},
                      BlockCase{"OneSector", 10, 9, 1, 0, 1, 1},
                      BlockCase{"BlockPlusLookAhead", 5000, 0, 2048 + 64, 0, 1, 2048 + 64},
                      BlockCase{"BlockPlusLookAheadPlusOne", 5000, 0, 2048 + 65, 0, 2, 1},
                      BlockCase{"ThreeBlocksFromAnOffset", 10000, 7, 3 * 2048 + 5, 0, 3, 2048 - 64 + 5},
                      BlockCase{"LargerLookAheadRoundedUp", 10000, 0, 5000, 100 * 512 + 1, 3, 5000 - 2 * 2048 - 101},
                      BlockCase{"CutAtDeviceEnd", 3000, 2000, 5000, 0, 1, 1000}),
    [](const auto& info) { return std::string(info.param.name); });

class StopAfterBlocks : public TScanProgress {
 public:
  explicit StopAfterBlocks(int blocks) : left_(blocks) {}
  bool Continue(int64_t next) override {
    reported.push_back(next);
    return --left_ > 0;
  }
  std::vector<int64_t> reported;

 private:
  int left_;
};

// A FaultyDevice whose reads may run on the loop's workers.
class SharedDevice : public FaultyDevice {
 public:
  using FaultyDevice::FaultyDevice;
  bool ReadsConcurrently() const override { return true; }
  bool ReadRaw(uint32_t count, void* buffer, int64_t sector) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return FaultyDevice::ReadRaw(count, buffer, sector);
  }

  // Whether any read asked for sector s.
  bool ReadCovered(int64_t s) const {
    for (const auto& [first, count] : calls)
      if (first <= s && s < first + count) return true;
    return false;
  }

 private:
  std::mutex mutex_;
};

// Marks each sector with a byte of its own and of the last byte handed with
// it, and checks on the calling thread that the marks came with the sector.
class MarkingAnalyser : public RecordingAnalyser {
 public:
  using RecordingAnalyser::RecordingAnalyser;
  static TScanMarks Expected(const uint8_t* data, uint32_t available) {
    return static_cast<TScanMarks>((data[9] ^ data[available - 1]) & 0x7F);
  }
  bool MarksSectors() const override { return true; }
  TScanMarks MarkSector(const uint8_t* data, uint32_t available) const override { return Expected(data, available); }
  void AnalyseMarkedSec(int64_t sector, const uint8_t* data, uint32_t available, TScanMarks marks) override {
    ++marked;
    if (marks != kScanMarksUnknown && marks != Expected(data, available)) ++wrongMarks;
    AnalyseSec(sector, data, available);
  }
  int64_t marked = 0;
  int wrongMarks = 0;
};

// Each case on the calling thread alone (0 workers) and with workers.
class ScanLoopReads : public ::testing::TestWithParam<int> {
 protected:
  TScanRange Range(int64_t count, bool showErrors = false) const {
    TScanRange range{0, count, showErrors};
    range.Workers = GetParam();
    return range;
  }
};

TEST_P(ScanLoopReads, ProgressReportsEachBlockAndCanStopTheScan) {
  devicetest::ScopedDeviceOptions options;
  SharedDevice device(30000);
  RecordingAnalyser a(0);
  StopAfterBlocks progress(2);
  EXPECT_EQ(RunScan(device, Range(30000), {&a}, &progress), TScanEnd::Cancelled);
  EXPECT_EQ(progress.reported, (std::vector<int64_t>{2048, 4096}));
  EXPECT_EQ(a.sectors.size(), 4096u);
  EXPECT_FALSE(RunScanLoop(device, Range(30000), {&a}, &progress));
}

// Quietly, a block that cannot be read is read sector by sector and its
// bad sectors are scanned as blanks, also one in a block's look-ahead; a
// worker leaves such a block to the calling thread.
TEST_P(ScanLoopReads, QuietScanScansUnreadableSectorsAsBlanks) {
  devicetest::ScopedDeviceOptions options;
  options.ignoreAllErrors = false;
  SharedDevice device(9000);
  device.bad = {10, 2050, 2051, 7000};
  MarkingAnalyser a(0);
  a.unreadable = device.bad;
  EXPECT_EQ(RunScan(device, Range(9000), {&a}), TScanEnd::Completed);
  std::vector<int64_t> expected(9000);
  for (int64_t i = 0; i < 9000; ++i) expected[static_cast<size_t>(i)] = i;
  EXPECT_EQ(a.sectors, expected);
  EXPECT_EQ(a.blanks, (std::vector<int64_t>{10, 2050, 2051, 7000}));
  EXPECT_EQ(a.wrongBytes, 0);
  EXPECT_EQ(a.wrongMarks, 0);
}

// With prompts, each bad sector is asked about once although two blocks
// read it (one as its look-ahead); Abort ends the scan before the block.
TEST_P(ScanLoopReads, ReadErrorsGoToThePromptOnceAndAbortEndsTheScan) {
  devicetest::ScopedDeviceOptions options;
  options.ignoreAllErrors = false;
  {
    SharedDevice device(9000);
    device.bad = {4100};
    testsupport::ScriptedPrompts prompts;
    prompts.AnswerRetry(raIgnore);
    RecordingAnalyser a(0);
    EXPECT_EQ(RunScan(device, Range(9000, true), {&a}), TScanEnd::Completed);
    EXPECT_EQ(a.sectors.size(), 9000u);
    EXPECT_EQ(a.blanks, (std::vector<int64_t>{4100}));
  }
  {
    SharedDevice device(9000);
    device.bad = {4200};
    testsupport::ScriptedPrompts prompts;
    prompts.AnswerRetry(raAbort);
    RecordingAnalyser a(0);
    EXPECT_EQ(RunScan(device, Range(9000, true), {&a}), TScanEnd::ReadFailed);
    EXPECT_EQ(a.sectors.size(), 4096u);
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, ScanLoopReads, ::testing::Values(0, 3), [](const auto& info) {
  return std::string(info.param ? "Workers" : "CallingThread");
});

class ThrowingAnalyser : public TScanAnalyser {
 public:
  uint32_t LookAheadBytes() const override { return 0; }
  void AnalyseSec(int64_t sector, const uint8_t*, uint32_t) override {
    if (sector % 2) throw std::runtime_error("odd");
  }
};

TEST(ScanLoop, AnAnalyserThatThrowsSkipsOnlyItsOwnCall) {
  devicetest::ScopedDeviceOptions options;
  FaultyDevice device(50);
  ThrowingAnalyser thrower;
  RecordingAnalyser a(0);
  EXPECT_EQ(RunScan(device, {0, 50}, {&thrower, &a}), TScanEnd::Completed);
  EXPECT_EQ(a.sectors.size(), 50u);
}

class ScanLoopWorkers : public ::testing::TestWithParam<BlockCase> {};

// Read on workers, every sector still reaches every analyser once and in
// order with its look-ahead; the marking analyser gets its marks.
TEST_P(ScanLoopWorkers, FeedEverySectorOnceInOrderWithItsLookAheadAndMarks) {
  const BlockCase& c = GetParam();
  devicetest::ScopedDeviceOptions options;
  SharedDevice device(c.deviceSectors);
  MarkingAnalyser a(c.lookAheadBytes);
  RecordingAnalyser b(0);
  TScanRange range{c.first, c.count};
  range.Workers = 3;
  ASSERT_EQ(RunScan(device, range, {&a, &b}), TScanEnd::Completed);

  ExpectEverySectorInOrder(c, a, b);
  EXPECT_EQ(a.marked, static_cast<int64_t>(a.sectors.size()));
  EXPECT_EQ(a.wrongMarks, 0);
  EXPECT_EQ(a.wrongBytes + b.wrongBytes, 0);
  EXPECT_TRUE(a.blanks.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, ScanLoopWorkers,
    ::testing::Values(BlockCase{"OneSector", 10, 9, 1, 0, 0, 0},
                      BlockCase{"BlockPlusLookAheadPlusOne", 5000, 0, 2048 + 65, 0, 0, 0},
                      BlockCase{"ManyBlocksFromAnOffset", 30000, 7, 11 * 2048 + 5, 0, 0, 0},
                      BlockCase{"LookAheadLongerThanABlock", 20000, 3, 19000, 3000 * 512, 0, 0},
                      BlockCase{"CutAtDeviceEnd", 9000, 2000, 9000, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Ranges known to be bad are never read by a worker: their blocks go to the
// calling thread, which skips them as blanks without reading.
TEST(ScanLoop, WorkersLeaveKnownBadRangesAlone) {
  devicetest::ScopedDeviceOptions options;
  SharedDevice device(9000);
  device.CollectBadSectors = 1;
  device.BadSectors = {{3000, 3009}};
  RecordingAnalyser a(0);
  for (int64_t s = 3000; s <= 3009; ++s) a.unreadable.insert(s);
  TScanRange range{0, 9000};
  range.Workers = 3;
  EXPECT_EQ(RunScan(device, range, {&a}), TScanEnd::Completed);
  EXPECT_EQ(a.sectors.size(), 9000u);
  EXPECT_EQ(a.blanks.size(), 10u);
  EXPECT_EQ(a.wrongBytes, 0);
  for (int64_t s = 3000; s <= 3009; ++s) EXPECT_FALSE(device.ReadCovered(s)) << s;
}

TEST(ScanLoop, LookAheadIsAtLeast64SectorsAndRoundsUp) {
  EXPECT_EQ(ScanLookAheadSectors(0, 512), 64u);
  EXPECT_EQ(ScanLookAheadSectors(64 * 512, 512), 64u);
  EXPECT_EQ(ScanLookAheadSectors(64 * 512 + 1, 512), 65u);
  EXPECT_EQ(ScanLookAheadSectors(1 << 20, 4096), 256u);
}

}  // namespace
