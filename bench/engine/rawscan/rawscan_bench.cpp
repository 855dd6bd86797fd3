// The whole raw scan in memory (signatures, MP3 chains and MPEG runs all on)
// over 256 MiB of random data with a real file header at a sector start every
// 1 MiB, fed through the scan loop as a full device scan feeds it: on the
// calling thread alone (Workers/0) and with the loop's worker threads
// reading and marking the blocks, as for an image file. A memchr pass over
// the same buffer in the same run is the yardstick of plain memory speed.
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

// The buffer device with reads that may run on the loop's workers (a copy
// out of memory, as pread from the page cache).
class SharedBufferDevice : public BufferDevice {
 public:
  bool ReadsConcurrently() const override { return true; }
};

// Argument: the loop's worker threads (-1: as many as it picks).
void BM_RawScan(benchmark::State& state) {
  const std::vector<uint8_t>& buffer = Buffer();
  TFileSigDataBase* db = DatabaseOrSkip(state);
  if (!db) return;
  RawScanOptions.FindMPEGAudio = true;
  RawScanOptions.FindMPEGVideo = true;
  // The re-typing pass at the end is not part of the sector loop.
  RawScanOptions.AnalyseZipFiles = false;
  RawScanOptions.FindOfficeFiles = false;
  SharedBufferDevice device;
  TScanRange range{0, device.TotalSec};
  range.Workers = static_cast<int>(state.range(0));
  int64_t found = 0;
  for (auto _ : state) {
    TRawScanAnalyser analyser(nullptr, db);
    analyser.Start(device);
    RunScanLoop(device, range, {&analyser});
    found += analyser.Finds().Files;
    state.PauseTiming();
    analyser.Stop(false);
    analyser.TakeDrive();
    state.ResumeTiming();
  }
  state.counters["files"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}

BENCHMARK(BM_RawScan)->ArgName("Workers")->Arg(0)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memchr)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
