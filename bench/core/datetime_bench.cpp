// The local DOS time of file times, as an NTFS listing converts three times
// of every file: times of the same few minutes (the files of one folder)
// against times that each fall into another minute.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "core/datetime.h"

namespace {

std::vector<std::time_t> Times(std::time_t step) {
  std::vector<std::time_t> times;
  // 2021-03-28 00:00 UTC, the day summer time begins in Berlin.
  for (std::time_t i = 0; i < 3000; ++i) times.push_back(1616889600 + i * step);
  return times;
}

void BM_UnixTimeToDos(benchmark::State& state) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  const std::vector<std::time_t> times = Times(static_cast<std::time_t>(state.range(0)));
  for (auto _ : state)
    for (const std::time_t t : times) {
      uint16_t date = 0, time = 0;
      benchmark::DoNotOptimize(UnixTimeToDosDateTime(t, &date, &time));
      benchmark::DoNotOptimize(date);
      benchmark::DoNotOptimize(time);
    }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(times.size()));
}

// One second apart (50 per minute), and 61 seconds apart (a new minute each).
BENCHMARK(BM_UnixTimeToDos)->Arg(1)->Arg(61);

}  // namespace

BENCHMARK_MAIN();
