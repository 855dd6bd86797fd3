// The scan loop over an in-memory device whose sectors carry their numbers:
// every sector of the range reaches every analyser once, in order, with its
// own bytes and the look-ahead behind it; each sector is read from the
// device once; read errors follow the prompt or are scanned as blanks.
#include <gtest/gtest.h>

#include <cstring>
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

TEST_P(ScanLoopBlocks, FeedsEverySectorOnceInOrderWithItsLookAhead) {
  const BlockCase& c = GetParam();
  devicetest::ScopedDeviceOptions options;
  FaultyDevice device(c.deviceSectors);
  RecordingAnalyser a(c.lookAheadBytes), b(0);
  ASSERT_EQ(RunScan(device, {c.first, c.count}, {&a, &b}), TScanEnd::Completed);

  const int64_t end = std::min(c.first + c.count, c.deviceSectors);
  const int64_t lookAhead = ScanLookAheadSectors(c.lookAheadBytes, 512);
  ASSERT_EQ(a.sectors.size(), static_cast<size_t>(end - c.first));
  for (size_t i = 0; i < a.sectors.size(); ++i) {
    const int64_t sector = c.first + static_cast<int64_t>(i);
    ASSERT_EQ(a.sectors[i], sector);
    ASSERT_EQ(a.availables[i], std::min(lookAhead, end - sector) * 512) << "sector " << sector;
  }
  EXPECT_EQ(b.sectors, a.sectors);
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

TEST(ScanLoop, ProgressReportsEachBlockAndCanStopTheScan) {
  devicetest::ScopedDeviceOptions options;
  FaultyDevice device(10000);
  RecordingAnalyser a(0);
  StopAfterBlocks progress(2);
  EXPECT_EQ(RunScan(device, {0, 10000}, {&a}, &progress), TScanEnd::Cancelled);
  EXPECT_EQ(progress.reported, (std::vector<int64_t>{2048, 4096}));
  EXPECT_EQ(a.sectors.size(), 4096u);
  EXPECT_FALSE(RunScanLoop(device, {0, 10000}, {&a}, &progress));
}

TEST(ScanLoop, QuietScanReadsAFailingBlockSectorBySectorAndScansTheBadOnesAsBlanks) {
  devicetest::ScopedDeviceOptions options;
  options.ignoreAllErrors = false;
  FaultyDevice device(3000);
  device.bad = {10, 2500};
  RecordingAnalyser a(0);
  a.unreadable = device.bad;
  EXPECT_EQ(RunScan(device, {0, 3000}, {&a}), TScanEnd::Completed);
  ASSERT_EQ(a.sectors.size(), 3000u);
  EXPECT_EQ(a.blanks, (std::vector<int64_t>{10, 2500}));
  EXPECT_EQ(a.wrongBytes, 0);
}

TEST(ScanLoop, ReadErrorsGoToThePromptAndAbortEndsTheScan) {
  devicetest::ScopedDeviceOptions options;
  options.ignoreAllErrors = false;
  {
    FaultyDevice device(3000);
    device.bad = {2200};
    testsupport::ScriptedPrompts prompts;
    prompts.AnswerRetry(raIgnore);
    RecordingAnalyser a(0);
    EXPECT_EQ(RunScan(device, {0, 3000, true}, {&a}), TScanEnd::Completed);
    EXPECT_EQ(a.sectors.size(), 3000u);
    EXPECT_EQ(a.blanks, (std::vector<int64_t>{2200}));
  }
  {
    FaultyDevice device(3000);
    device.bad = {2200};
    testsupport::ScriptedPrompts prompts;
    prompts.AnswerRetry(raAbort);
    RecordingAnalyser a(0);
    EXPECT_EQ(RunScan(device, {0, 3000, true}, {&a}), TScanEnd::ReadFailed);
    EXPECT_EQ(a.sectors.size(), 2048u);
  }
}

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

TEST(ScanLoop, LookAheadIsAtLeast64SectorsAndRoundsUp) {
  EXPECT_EQ(ScanLookAheadSectors(0, 512), 64u);
  EXPECT_EQ(ScanLookAheadSectors(64 * 512, 512), 64u);
  EXPECT_EQ(ScanLookAheadSectors(64 * 512 + 1, 512), 65u);
  EXPECT_EQ(ScanLookAheadSectors(1 << 20, 4096), 256u);
}

}  // namespace
