// The whole raw scan in memory (signatures, MP3 chains and MPEG runs all on)
// over 256 MiB of random data with a real file header at a sector start every
// 1 MiB, fed as a full device scan feeds it: one AnalyseSec per 512-byte
// sector with the rest of its 1 MiB read block. A memchr pass over the same
// buffer in the same run is the yardstick of plain memory speed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/model/modeloptions.h"
#include "bench/engine/rawscan/scanbuffer.h"
#include "engine/rawscan/filesigdatabase.h"
#include "engine/rawscan/rawanalyser.h"
#include "engine/rawscan/rawdrive.h"
#include "platform/progpath.h"
#include "tests/support/memorydevice.h"

namespace {

using namespace scanbench;

void BM_RawScan(benchmark::State& state) {
  const std::vector<uint8_t>& buffer = Buffer();
  TFileSigDataBase* db = DatabaseOrSkip(state);
  if (!db) return;
  RawScanOptions.FindMPEGAudio = true;
  RawScanOptions.FindMPEGVideo = true;
  // The re-typing pass at the end is not part of the sector loop.
  RawScanOptions.AnalyseZipFiles = false;
  RawScanOptions.FindOfficeFiles = false;
  testsupport::MemoryDevice device{std::vector<uint8_t>(kSector)};
  device.TotalSec = static_cast<int64_t>(buffer.size() / kSector);
  int64_t found = 0;
  for (auto _ : state) {
    TRawAnalyser analyser(db);
    analyser.AnalyseSecStart(&device);
    for (size_t block = 0; block < buffer.size(); block += kBlock) {
      const size_t blockEnd = std::min(buffer.size(), block + kBlock);
      for (size_t at = block; at < blockEnd; at += kSector)
        analyser.AnalyseSec(&device, static_cast<int64_t>(at / kSector), buffer.data() + at,
                            static_cast<uint32_t>(blockEnd - at));
    }
    found += analyser.FilesFound;
    state.PauseTiming();
    analyser.AnalyseSecStop(false);
    analyser.TakeDrive();
    state.ResumeTiming();
  }
  state.counters["files"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}

BENCHMARK(BM_RawScan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memchr)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
