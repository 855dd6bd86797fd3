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
#include <map>
#include <string>
#include <vector>

#include "engine/diskio/pdiskio.h"
#include "platform/pagebuffer.h"

namespace {

constexpr uint64_t kImageBytes = 1ull << 30;
constexpr uint32_t kRequestBytes = 2u << 20;
constexpr uint32_t kSector = 512;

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
  int fd = ::open(g_image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::vector<uint8_t> chunk(kRequestBytes);
  for (uint64_t at = 0; at < kImageBytes; at += chunk.size()) {
    for (size_t i = 0; i < chunk.size(); i += 8) std::memcpy(&chunk[i], &at, 8), chunk[i] ^= static_cast<uint8_t>(i);
    if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) {
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

void RemoveFixture() {
  std::error_code ec;
  if (!g_root.empty()) std::filesystem::remove_all(g_root, ec);
}

void BM_PlainPread(benchmark::State& state) {
  PageBuffer buffer;
  buffer.Allocate(kRequestBytes);
  int fd = ::open(g_image.c_str(), O_RDONLY | O_CLOEXEC);
  for (auto _ : state) {
    for (uint64_t at = 0; at < kImageBytes; at += kRequestBytes) {
      if (::pread(fd, buffer.Data(), kRequestBytes, static_cast<off_t>(at)) != kRequestBytes) state.SkipWithError("pread failed");
    }
    benchmark::DoNotOptimize(buffer.Data()[0]);
  }
  ::close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}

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

// Prints as the console does and keeps the median throughput of each
// benchmark for the closing comparison.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      auto it = run.counters.find("bytes_per_second");
      if (run.aggregate_name == "median" && it != run.counters.end()) median[run.run_name.function_name] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> median;
};

}  // namespace

int main(int argc, char** argv) {
  // The two loops take turns, so that a busy machine slows both alike.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (!MakeFixture()) {
    std::fprintf(stderr, "cannot create the 1 GiB image in /tmp\n");
    RemoveFixture();
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  RemoveFixture();
  const double plain = reporter.median["BM_PlainPread"], disk = reporter.median["BM_TPDiskIO"];
  if (plain > 0 && disk > 0)
    std::printf("median throughput: pread %.0f MiB/s, TPDiskIO %.0f MiB/s, ratio %.3f\n", plain / 1048576, disk / 1048576,
                disk / plain);
  return 0;
}
