// The full lost-drive scan in memory over the raw-scan benchmarks' 256 MiB
// buffer: the scan loop's reads, the boot-sector search and every analyser
// that exists with the shipped signature database (MP3 and MPEG detection
// on), the work that decides how fast a device is scanned. The memchr pass
// over the same buffer is the yardstick of plain memory speed;
// `rprobe lostdrives IMG --full` against `cat IMG` is the same comparison on
// a real image.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/engine/rawscan/scanbuffer.h"
#include "engine/detect/devicescan.h"
#include "engine/model/drivelist.h"
#include "engine/rawscan/rawanalyser.h"

namespace {

using namespace scanbench;

void BM_FullScan(benchmark::State& state) {
  TFileSigDataBase* db = DatabaseOrSkip(state);
  if (!db) return;
  RawScanOptions.FindMPEGAudio = true;
  RawScanOptions.FindMPEGVideo = true;
  // The re-typing pass at the end reads the finds again; it is not part of
  // the sector loop.
  RawScanOptions.AnalyseZipFiles = false;
  RawScanOptions.FindOfficeFiles = false;
  BufferDevice device;
  for (auto _ : state) {
    TDriveList drives;
    RunDeviceScan(device, drives, 0, device.TotalSec - 1, false, TDeviceScanSwitches{}, db);
    benchmark::DoNotOptimize(drives.Count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Buffer().size()));
}

BENCHMARK(BM_FullScan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memchr)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
