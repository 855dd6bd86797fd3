// The CD lost-data search over 256 MiB of a disc in memory (2048-byte
// sectors, random data with a real file header about every 1 MiB), as the
// wizard starts it: the whole disc through the scan loop into the raw scan
// and "Other Lost". The raw scan fed directly over the same buffer in the
// same run is the yardstick: the search should cost little more.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/engine/rawscan/scanbuffer.h"
#include "core/mainsurface.h"
#include "engine/cdfs/cdfsdrive.h"
#include "engine/model/modelswitches.h"
#include "engine/rawscan/rawanalyser.h"
#include "engine/rawscan/rawdirectory.h"
#include "engine/rawscan/rawdrive.h"
#include "tests/support/memorydevice.h"

namespace {

using namespace scanbench;

constexpr uint16_t kCdSector = 2048;

// A main window without windows that hands the search its signatures.
class BenchSurface : public TMainFormSurface {
 public:
  void ProcessMessages() override {}
  int MapIconIndex(int index) override { return index; }
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  bool Enabled() const override { return enabled_; }

 private:
  bool enabled_ = true;
};

void ScanOptions() {
  RawScanOptions.FindMPEGAudio = false;
  RawScanOptions.FindMPEGVideo = false;
  RawScanOptions.AnalyseZipFiles = false;
  RawScanOptions.FindOfficeFiles = false;
}

void BM_CdFindLostData(benchmark::State& state) {
  TFileSigDataBase* db = DatabaseOrSkip(state);
  if (!db) return;
  ScanOptions();
  BenchSurface surface;
  surface.FileSigDB = db;
  MainForm = &surface;
  AskClusterRange = false;
  testsupport::MemoryDevice device(Buffer(), kCdSector);
  int64_t found = 0;
  for (auto _ : state) {
    TCDFSDrive drive;
    drive.Device = &device;
    drive.OtherLostDir = std::make_unique<TRawDirectory>();
    drive.OtherLostDir->Children = std::make_unique<TItemList>();
    benchmark::DoNotOptimize(drive.FindLostData());
    int64_t folders = 0, files = 0;
    drive.OtherLostDir->getitemscount(folders, files, true);
    found += files;
  }
  MainForm = nullptr;
  state.counters["files"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Buffer().size()));
}

// The raw scan alone over the same buffer and sectors, blocks of 2048
// sectors.
void BM_RawScanCdSectors(benchmark::State& state) {
  TFileSigDataBase* db = DatabaseOrSkip(state);
  if (!db) return;
  ScanOptions();
  const std::vector<uint8_t>& buffer = Buffer();
  testsupport::MemoryDevice device{std::vector<uint8_t>(kCdSector), kCdSector};
  device.TotalSec = static_cast<int64_t>(buffer.size() / kCdSector);
  constexpr size_t kCdBlock = size_t{2048} * kCdSector;
  for (auto _ : state) {
    TRawAnalyser analyser(db);
    analyser.AnalyseSecStart(&device);
    for (size_t block = 0; block < buffer.size(); block += kCdBlock) {
      const size_t blockEnd = std::min(buffer.size(), block + kCdBlock);
      for (size_t at = block; at < blockEnd; at += kCdSector)
        analyser.AnalyseSec(&device, static_cast<int64_t>(at / kCdSector), buffer.data() + at,
                            static_cast<uint32_t>(blockEnd - at));
    }
    analyser.AnalyseSecStop(false);
    analyser.TakeDrive();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}

BENCHMARK(BM_CdFindLostData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawScanCdSectors)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
