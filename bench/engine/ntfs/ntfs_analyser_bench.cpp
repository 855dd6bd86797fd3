// The NTFS lost-volume analyser's pass over a device, in memory: 256 MiB of
// random data in which every sixteenth MiB is an MFT stretch of 1 KiB file
// records (each named, with resident data), fed as the full device scan
// feeds it: one AnalyseSec per 512-byte sector with the rest of its 1 MiB
// block. The stop (drive rebuild) is not timed. A memchr pass over the same
// buffer in the same run is the yardstick of plain memory speed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/model/drivelist.h"
#include "engine/ntfs/ntfsanalyser.h"
#include "engine/ntfs/ntfslayout.h"
#include "tests/engine/ntfs/ntfsrecordbuilder.h"
#include "tests/support/memorydevice.h"

namespace {

constexpr size_t kBufferSize = 256u << 20;
constexpr size_t kBlock = 1u << 20;
constexpr size_t kSector = 512;
constexpr size_t kRecord = 1024;

const std::vector<uint8_t>& Buffer() {
  static const std::vector<uint8_t> buffer = [] {
    std::vector<uint8_t> b(kBufferSize);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < b.size(); i += 8) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      std::memcpy(b.data() + i, &x, 8);
    }
    uint64_t number = 64;
    for (size_t block = 0; block < b.size(); block += 16 * kBlock)
      for (size_t at = block; at + kRecord <= block + kBlock; at += kRecord, ++number) {
        ntfstest::RecordBuilder record(kRecord);
        record.Resident(atStandardInformation, std::vector<uint8_t>(72, 0));
        record.Resident(atFileName, ntfstest::FileNameValue(u"file" + std::u16string(1, u'a' + number % 26) + u".txt",
                                                            nsWin32, 64 + number % 100, 0x20, 100));
        record.Resident(atData, std::vector<uint8_t>(100, 0x41));
        const std::vector<uint8_t> bytes = record.Protected();
        std::memcpy(b.data() + at, bytes.data(), bytes.size());
      }
    return b;
  }();
  return buffer;
}

void BM_NTFSAnalyser(benchmark::State& state) {
  const std::vector<uint8_t>& buffer = Buffer();
  testsupport::MemoryDevice device{std::vector<uint8_t>(kSector)};
  device.TotalSec = static_cast<int64_t>(buffer.size() / kSector);
  int64_t found = 0;
  for (auto _ : state) {
    TDriveList drives;
    TNTFSanalyser analyser(drives);
    uint32_t recordSize = 0;
    analyser.AnalyseSecStart(&device, recordSize);
    for (size_t block = 0; block < buffer.size(); block += kBlock) {
      const size_t blockEnd = std::min(buffer.size(), block + kBlock);
      for (size_t at = block; at < blockEnd; at += kSector)
        analyser.AnalyseSec(&device, static_cast<int64_t>(at / kSector), static_cast<uint32_t>(blockEnd - at),
                            buffer.data() + at);
    }
    found += analyser.FilesFound;
    state.PauseTiming();
    analyser.AnalyseSecStop(nullptr);
    state.ResumeTiming();
  }
  state.counters["files"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}

// Counts the bytes 0xA5 of the buffer with memchr.
void BM_Memchr(benchmark::State& state) {
  const std::vector<uint8_t>& buffer = Buffer();
  int64_t found = 0;
  for (auto _ : state) {
    const uint8_t* p = buffer.data();
    const uint8_t* end = p + buffer.size();
    while (p < end) {
      const void* hit = std::memchr(p, 0xA5, static_cast<size_t>(end - p));
      if (!hit) break;
      ++found;
      p = static_cast<const uint8_t*>(hit) + 1;
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}

BENCHMARK(BM_NTFSAnalyser)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memchr)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
