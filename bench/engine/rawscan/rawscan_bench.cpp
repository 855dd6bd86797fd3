// The whole raw scan in memory (signatures, MP3 chains and MPEG runs all on)
// over 256 MiB of random data with a real file header at a sector start every
// 1 MiB, fed through the scan loop as a full device scan feeds it. A memchr
// pass over the same buffer in the same run is the yardstick of plain memory
// speed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/engine/rawscan/scanbuffer.h"
#include "engine/detect/scanloop.h"
#include "engine/model/modeloptions.h"
#include "engine/rawscan/filesigdatabase.h"
#include "engine/rawscan/rawanalyser.h"
#include "engine/rawscan/rawdrive.h"
#include "engine/rawscan/rawscananalyser.h"
#include "platform/progpath.h"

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
  BufferDevice device;
  int64_t found = 0;
  for (auto _ : state) {
    TRawScanAnalyser analyser(nullptr, db);
    analyser.Start(device);
    RunScanLoop(device, {0, device.TotalSec}, {&analyser});
    found += analyser.Finds().Files;
    state.PauseTiming();
    analyser.Stop(false);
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
