// Mask matching as the find dialog and the NTFS lost-file search use it:
// one mask against many file names.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/wildcard.h"

namespace {

std::vector<std::u16string> Names() {
  std::vector<std::u16string> names;
  for (int i = 0; i < 1000; ++i)
    names.push_back(u"Document " + std::u16string(static_cast<size_t>(i % 17), u'x') + (i % 3 ? u".docx" : u".TXT"));
  return names;
}

void BM_WildcardMatch(benchmark::State& state, const char16_t* mask) {
  const std::vector<std::u16string> names = Names();
  for (auto _ : state)
    for (const auto& n : names) benchmark::DoNotOptimize(WildcardMatch(n, mask, u'?', false, u'*'));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}

BENCHMARK_CAPTURE(BM_WildcardMatch, suffix, u"*.txt");
BENCHMARK_CAPTURE(BM_WildcardMatch, several_runs, u"doc*x*x*.t?t");

}  // namespace

BENCHMARK_MAIN();
