// Sequential reading of a 1 GiB disk image through TPDiskIO in 2 MiB
// requests, against a plain pread loop over the same file in the same run.
// The image and a fake device tree that shows it as disk 128 are made in
// /tmp at start and removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/preadyardstick.h"
#include "engine/diskio/pdiskio.h"
#include "platform/pagebuffer.h"

namespace {

using namespace preadbench;

std::string g_root;   // the fake tree
std::string g_image;  // <root>/dev/sda

void WriteAttribute(const std::string& path, const std::string& value) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << value << "\n";
}

// Makes the image (every byte written, so it is real data in the page cache)
// and the sysfs attributes of disk 128. Returns false on failure.
bool MakeFixture() {
  char tmpl[] = "/tmp/pdiskio_bench.XXXXXX";
  if (!::mkdtemp(tmpl)) return false;
  g_root = tmpl;
  g_image = g_root + "/dev/sda";
  std::filesystem::create_directories(g_root + "/dev");
  WriteAttribute(g_root + "/sys/block/sda/size", std::to_string(kImageBytes / 512));
  WriteAttribute(g_root + "/sys/block/sda/removable", "0");
  WriteAttribute(g_root + "/sys/block/sda/queue/logical_block_size", "512");
  return WriteImage(g_image);
}

void RemoveFixture() {
  std::error_code ec;
  if (!g_root.empty()) std::filesystem::remove_all(g_root, ec);
}

void BM_PlainPread(benchmark::State& state) { PlainPreadLoop(state, g_image); }

void BM_TPDiskIO(benchmark::State& state) {
  SystemRoots roots;
  roots.dev = g_root + "/dev";
  roots.sys = g_root + "/sys";
  roots.mountInfo = g_root + "/mountinfo";
  TPDiskIO io(roots);
  PageBuffer buffer;
  buffer.Allocate(kRequestBytes);
  for (auto _ : state) {
    for (uint64_t sector = 0; sector < kImageBytes / kSector; sector += kRequestBytes / kSector) {
      if (!io.ReadSectors(128, kRequestBytes / kSector, buffer.Data(), static_cast<int64_t>(sector)))
        state.SkipWithError("ReadSectors failed");
    }
    benchmark::DoNotOptimize(buffer.Data()[0]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}

BENCHMARK(BM_PlainPread)->Unit(benchmark::kMillisecond)->Repetitions(12)->ReportAggregatesOnly(true);
BENCHMARK(BM_TPDiskIO)->Unit(benchmark::kMillisecond)->Repetitions(12)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  InitializeInterleaved(argc, argv);
  if (!MakeFixture()) {
    std::fprintf(stderr, "cannot create the 1 GiB image in /tmp\n");
    RemoveFixture();
    return 1;
  }
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  RemoveFixture();
  const double plain = reporter.median["BM_PlainPread"], disk = reporter.median["BM_TPDiskIO"];
  if (plain > 0 && disk > 0)
    std::printf("median throughput: pread %.0f MiB/s, TPDiskIO %.0f MiB/s, ratio %.3f\n", plain / 1048576, disk / 1048576,
                disk / plain);
  return 0;
}
