// Memory and time of the drive and item model with many items: the bytes one
// file item costs (object, name, list slot), and adding, sorting, walking and
// freeing the children of one large folder.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "bench/engine/model/benchitems.h"
#include "core/stream.h"
#include "core/textconv.h"
#include "engine/model/customdirectory.h"
#include "engine/model/customfile.h"
#include "engine/model/modelswitches.h"

namespace {

// Heap bytes the program holds, counted by the replaced operator new below
// with the allocator's rounding and chunk headers.
size_t heldBytes = 0;

using modelbench::BenchDirectory;
using modelbench::BenchFile;

// A long file name of typical length ("Holiday photo 000123.jpg", 24
// characters) or a short 8.3 name ("IMG01234.JPG", 12 characters).
std::u16string FileName(int64_t i, bool longName) {
  std::string digits = std::to_string(1000000 + (i * 7919) % 1000000).substr(1);
  return Utf8ToUtf16(longName ? "Holiday photo " + digits + ".jpg" : "IMG" + digits.substr(1) + ".JPG");
}

void Fill(BenchDirectory& folder, int64_t count, bool longNames) {
  folder.Children = std::make_unique<TItemList>();
  for (int64_t i = 0; i < count; ++i) {
    auto file = std::make_unique<BenchFile>();
    file->Name = FileName(i, longNames);
    file->Size = i;
    folder.AddChild(std::move(file));
  }
}

void BM_AddFiles(benchmark::State& state) {
  const int64_t count = state.range(0);
  const bool longNames = state.range(1) != 0;
  size_t held = 0;
  for (auto _ : state) {
    BenchDirectory folder;
    const size_t before = heldBytes;
    Fill(folder, count, longNames);
    held = heldBytes - before;
    benchmark::DoNotOptimize(folder.Children->data());
  }
  state.counters["object_bytes"] = static_cast<double>(sizeof(BenchFile));
  state.counters["heap_per_item"] = static_cast<double>(held) / static_cast<double>(count);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AddFiles)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

void BM_SortChildren(benchmark::State& state) {
  BenchDirectory folder;
  for (auto _ : state) {
    state.PauseTiming();
    Fill(folder, state.range(0), true);
    state.ResumeTiming();
    folder.Sort(true, 0);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortChildren)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ForEachChild(benchmark::State& state) {
  BenchDirectory folder;
  Fill(folder, state.range(0), true);
  ForEachRecursive = true;
  for (auto _ : state) {
    int64_t total = 0;
    folder.ForEachChild(
        [&total](TCustomItem* item, void*) {
          total += item->AsFile()->Size;
          return true;
        },
        nullptr);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ForEachChild)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_FreeChildren(benchmark::State& state) {
  BenchDirectory folder;
  for (auto _ : state) {
    state.PauseTiming();
    Fill(folder, state.range(0), true);
    state.ResumeTiming();
    folder.FreeChildren();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FreeChildren)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

void* operator new(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  heldBytes += malloc_usable_size(p) + sizeof(size_t);
  return p;
}

// GCC takes the free() below for a mismatch with the replaced operator new.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept {
  if (!p) return;
  heldBytes -= malloc_usable_size(p) + sizeof(size_t);
  std::free(p);
}

void operator delete(void* p, size_t) noexcept { operator delete(p); }

BENCHMARK_MAIN();
