// The FAT lost-volume scan's cost per sector over 64 MiB held in memory,
// through the scan loop: sectors of random bytes (every test fails early),
// zero sectors, and a volume's worth of folder sectors (every eighth sector
// a folder that begins with "." and "..", which the scan keeps).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/detect/scanloop.h"
#include "engine/fat/fatrecord.h"
#include "engine/fat/fatscananalyser.h"
#include "engine/model/drivelist.h"
#include "tests/support/memorydevice.h"

namespace {

constexpr size_t kBytes = 64u << 20;

enum Content { kRandom, kZeros, kFolders };

void PutRecord(uint8_t* at, const char* name11, uint8_t attr, uint32_t cluster) {
  std::memcpy(at, name11, 11);
  at[11] = attr;
  at[20] = static_cast<uint8_t>(cluster >> 16);
  at[21] = static_cast<uint8_t>(cluster >> 24);
  at[26] = static_cast<uint8_t>(cluster);
  at[27] = static_cast<uint8_t>(cluster >> 8);
}

std::vector<uint8_t> Image(Content content) {
  std::vector<uint8_t> image(kBytes);
  if (content == kZeros) return image;
  uint32_t x = 2463534242u;
  for (uint8_t& b : image) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  if (content == kFolders) {
    for (size_t sector = 0; sector < kBytes / 512; sector += 8) {
      uint8_t* at = image.data() + sector * 512;
      std::memset(at, 0, 512);
      const uint32_t cluster = static_cast<uint32_t>(sector / 8 + 2);
      PutRecord(at, ".          ", kFATAttrDirectory, cluster);
      PutRecord(at + 32, "..         ", kFATAttrDirectory, cluster > 2 ? cluster - 1 : 0);
      for (int i = 2; i < 12; ++i) PutRecord(at + 32 * i, "FILE    TXT", 0x20, cluster);
    }
  }
  return image;
}

void BM_FATScan(benchmark::State& state) {
  testsupport::MemoryDevice device(Image(static_cast<Content>(state.range(0))));
  for (auto _ : state) {
    TDriveList drives;
    TFATScanAnalyser fat(device, &drives);
    RunScanLoop(device, {0, device.TotalSec}, {&fat});
    fat.Finish(nullptr);
    benchmark::DoNotOptimize(drives.Count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}

BENCHMARK(BM_FATScan)->Arg(kRandom)->Arg(kZeros)->Arg(kFolders)->ArgName("content")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
