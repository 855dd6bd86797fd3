// Put and Find over a million keys: the signature index, the FAT analyser's
// folder index and the NTFS folder tables run these per scanned item.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/hashtables.h"
#include "core/hashtables64.h"

namespace {

constexpr int kKeys = 1 << 20;

// Cluster and record numbers are dense or spread; both patterns are covered.
std::vector<int64_t> MakeKeys(bool spread) {
  // Dense keys run 0, 1, 2 and so on; spread keys are random values masked to 31 bits, so they are
  // never negative, fit a signed 32-bit integer and may repeat.
  std::vector<int64_t> keys(kKeys);
  // The fixed seed gives each table and each run the same spread keys, which keeps their times
  // comparable.
  std::mt19937_64 rng(12345);
  for (int i = 0; i < kKeys; ++i)
    keys[static_cast<size_t>(i)] = spread ? static_cast<int64_t>(rng() & 0x7FFFFFFF) : i;
  return keys;
}

template <class Table>
void BM_Put(benchmark::State& state) {
  auto keys = MakeKeys(state.range(0) != 0);
  for (auto _ : state) {
    // Built inside the timed loop, so each pass starts from an empty table and also pays for its
    // construction and destruction.
    Table table;
    // Storing k + 1 gives key 0 the value 1, so no key carries a zero value.
    for (int64_t k : keys) table.Put(static_cast<typename Table::Key>(k), static_cast<intptr_t>(k + 1));
    benchmark::DoNotOptimize(table.Count());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

template <class Table>
void BM_Find(benchmark::State& state) {
  auto keys = MakeKeys(state.range(0) != 0);
  Table table;
  // Filled before the timed loop, so only lookups are measured, each for a key that was put.
  for (int64_t k : keys) table.Put(static_cast<typename Table::Key>(k), static_cast<intptr_t>(k + 1));
  for (auto _ : state) {
    intptr_t sum = 0;
    for (int64_t k : keys) sum += table.Find(static_cast<typename Table::Key>(k));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_StringTableGet(benchmark::State& state) {
  TStringTable table;
  std::vector<std::string> texts;
  // The texts share their first 19 characters and differ only in the number at the end.
  for (int i = 0; i < kKeys; ++i) texts.push_back("Source text number " + std::to_string(i));
  for (const auto& t : texts) table.Add(t, 1);
  for (auto _ : state) {
    intptr_t sum = 0;
    for (const auto& t : texts) sum += table.Get(t);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

// Arg 0 selects dense keys, 1 spread ones.
BENCHMARK_TEMPLATE(BM_Put, THashTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Put, THashTable64)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Find, THashTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Find, THashTable64)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringTableGet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
