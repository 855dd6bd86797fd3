// Sequential reading of a 1 GiB image in 2 MiB requests through
// TDevice::ReadSec, with the read-ahead cache off and on (1 MiB read-ahead),
// against a plain pread loop over the same file in the same run. The image
// is made in /tmp at start and removed at the end. The allocations made by
// the reads are counted and reported per read.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/devices/imagefiledevice.h"
#include "engine/devices/readaheadcache.h"
#include "bench/support/preadyardstick.h"
#include "platform/pagebuffer.h"

std::atomic<uint64_t> g_allocations{0};

// The replacements pair malloc with free; GCC cannot see that once they are
// inlined into callers of new and delete.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using namespace preadbench;

std::string g_folder;
std::string g_image;

bool MakeImage() {
  char tmpl[] = "/tmp/device_bench.XXXXXX";
  if (!::mkdtemp(tmpl)) return false;
  g_folder = tmpl;
  g_image = g_folder + "/disk.img";
  return WriteImage(g_image);
}

void RemoveImage() {
  std::error_code ec;
  if (!g_folder.empty()) std::filesystem::remove_all(g_folder, ec);
}

void BM_PlainPread(benchmark::State& state) { PlainPreadLoop(state, g_image); }

void ReadThroughDevice(benchmark::State& state, bool cache) {
  TImageFileDevice dev;
  dev.BytesPerSector = kSector;
  if (!dev.OpenImageFile(g_image)) {
    state.SkipWithError("cannot open the image");
    return;
  }
  ReadAheadCacheEnabled = cache;
  dev.SetCacheEnabled(cache);
  dev.ReadAheadCount = cache ? TReadAheadCache::kSlotBytes / kSector : 0;
  PageBuffer buffer;
  buffer.Allocate(kRequestBytes);
  uint64_t allocations = 0, reads = 0;
  for (auto _ : state) {
    const uint64_t before = g_allocations.load();
    for (int64_t sector = 0; sector < static_cast<int64_t>(kImageBytes / kSector); sector += kRequestBytes / kSector) {
      if (!dev.ReadSec(kRequestBytes / kSector, buffer.Data(), false, sector)) state.SkipWithError("ReadSec failed");
      ++reads;
    }
    allocations += g_allocations.load() - before;
    benchmark::DoNotOptimize(buffer.Data()[0]);
  }
  ReadAheadCacheEnabled = false;
  state.counters["allocations_per_read"] = reads ? static_cast<double>(allocations) / static_cast<double>(reads) : 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}

void BM_DeviceCacheOff(benchmark::State& state) { ReadThroughDevice(state, false); }
void BM_DeviceCacheOn(benchmark::State& state) { ReadThroughDevice(state, true); }

BENCHMARK(BM_PlainPread)->Unit(benchmark::kMillisecond)->Repetitions(12)->ReportAggregatesOnly(true);
BENCHMARK(BM_DeviceCacheOff)->Unit(benchmark::kMillisecond)->Repetitions(12)->ReportAggregatesOnly(true);
BENCHMARK(BM_DeviceCacheOn)->Unit(benchmark::kMillisecond)->Repetitions(12)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  InitializeInterleaved(argc, argv);
  if (!MakeImage()) {
    std::fprintf(stderr, "cannot create the 1 GiB image in /tmp\n");
    RemoveImage();
    return 1;
  }
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  RemoveImage();
  const double plain = reporter.median["BM_PlainPread"];
  for (const char* name : {"BM_DeviceCacheOff", "BM_DeviceCacheOn"}) {
    const double device = reporter.median[name];
    if (plain > 0 && device > 0)
      std::printf("median throughput: pread %.0f MiB/s, %s %.0f MiB/s, ratio %.3f\n", plain / 1048576, name,
                  device / 1048576, device / plain);
  }
  return 0;
}
