// Signature matching over a 256 MiB buffer of random data with a real file
// header at a sector start every 1 MiB, as the raw scan meets it: one Match
// per 512-byte sector, handed the rest of its 1 MiB read block (device scan)
// or just the sector (lost-data search of a drive). A memchr pass over the
// same buffer is the yardstick of plain memory speed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/engine/rawscan/scanbuffer.h"
#include "engine/rawscan/filesigdatabase.h"
#include "platform/progpath.h"

namespace {

using namespace scanbench;

void BM_MatchSectors(benchmark::State& state) {
  const std::vector<uint8_t>& buffer = Buffer();
  TFileSigDataBase* db = DatabaseOrSkip(state);
  if (!db) return;
  const bool wholeBlock = state.range(0) != 0;
  int64_t hits = 0;
  for (auto _ : state) {
    for (size_t block = 0; block < buffer.size(); block += kBlock) {
      const size_t blockEnd = std::min(buffer.size(), block + kBlock);
      for (size_t at = block; at < blockEnd; at += kSector) {
        int64_t size;
        const size_t length = wholeBlock ? blockEnd - at : kSector;
        if (db->Match(buffer.data() + at, length, &size)) ++hits;
      }
    }
  }
  benchmark::DoNotOptimize(hits);
  state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}

BENCHMARK(BM_MatchSectors)->ArgName("wholeBlock")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memchr)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
