// What the sequential-read benchmarks share: a 1 GiB image of real data in
// the page cache, the plain pread loop that is their yardstick, and a
// reporter that keeps each benchmark's median throughput so main() can print
// the ratio to the yardstick.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/pagebuffer.h"

namespace preadbench {

constexpr uint64_t kImageBytes = 1ull << 30;
constexpr uint32_t kRequestBytes = 2u << 20;
constexpr uint32_t kSector = 512;

// Writes every byte of a kImageBytes file at path (a pattern that differs
// from chunk to chunk), so the reads see real data. False on failure.
inline bool WriteImage(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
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

// The yardstick: the whole image read with pread in kRequestBytes requests.
inline void PlainPreadLoop(benchmark::State& state, const std::string& image) {
  PageBuffer buffer;
  buffer.Allocate(kRequestBytes);
  const int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
  for (auto _ : state) {
    for (uint64_t at = 0; at < kImageBytes; at += kRequestBytes)
      if (::pread(fd, buffer.Data(), kRequestBytes, static_cast<off_t>(at)) != kRequestBytes) state.SkipWithError("pread failed");
    benchmark::DoNotOptimize(buffer.Data()[0]);
  }
  ::close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}

// Prints as the console does and keeps the median throughput of each
// benchmark (bytes per second) by its function name.
class MedianReporter : public benchmark::ConsoleReporter {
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

// Initialises the library with the benchmarks taking turns, so that a busy
// machine slows them alike.
inline void InitializeInterleaved(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
}

}  // namespace preadbench
