// The mail-store search over a folder tree of many files (the walk of a
// whole disk), by extension and by first line, and reading the text of a
// large RTF body.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "postvane/mailsearch.h"
#include "postvane/rtf.h"

namespace {

namespace fs = std::filesystem;

// 40 folders of 10 subfolders with 25 files each: 10,000 files.
class Tree {
 public:
  // c % 5 is zero for c = 0, 5, 10, 15 and 20, so 5 of each 25 files end in .dbx, 2,000 in the
  // whole tree. c % 7 is zero for c = 0, 7, 14 and 21, so 1,600 files begin with "From ". The two
  // sets overlap, as in m0.dbx.
  Tree() {
    std::string pattern = (fs::temp_directory_path() / "mailsearch_bench.XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place, hence the writable string.
    root_ = mkdtemp(pattern.data());
    for (int a = 0; a < 40; ++a)
      for (int b = 0; b < 10; ++b) {
        const fs::path folder = fs::path(root_) / ("f" + std::to_string(a)) / ("g" + std::to_string(b));
        fs::create_directories(folder);
        for (int c = 0; c < 25; ++c) {
          std::ofstream out(folder / ("m" + std::to_string(c) + (c % 5 ? ".txt" : ".dbx")));
          out << (c % 7 ? "Subject: x\n" : "From someone\n");
        }
      }
  }
  ~Tree() { fs::remove_all(root_); }
  const std::string& Root() const { return root_; }

 private:
  std::string root_;
};

class Counter : public MailSearchObserver {
 public:
  void EnterFolder(const std::string&) override {}
  // A constant false lets each walk run to its end.
  bool Cancelled() const override { return false; }
  void SubfolderDone() override {}
  void StoreFound(const std::string&) override { ++found; }
  int found = 0;
};

void BM_SearchByExtension(benchmark::State& state) {
  // Static, so the files are written once, ahead of the timed loop, and removed at program exit,
  // however often the library calls this function.
  static Tree tree;
  for (auto _ : state) {
    Counter counter;
    MailSearch(MailClientType::OutlookExpress).Run(tree.Root(), counter);
    benchmark::DoNotOptimize(counter.found);
  }
  // Must equal 40 * 10 * 25 from Tree, or the items per second are wrong.
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_SearchByExtension)->Unit(benchmark::kMillisecond);

void BM_SearchByFirstLine(benchmark::State& state) {
  static Tree tree;
  for (auto _ : state) {
    Counter counter;
    MailSearch(MailClientType::NetscapeMozilla).Run(tree.Root(), counter);
    benchmark::DoNotOptimize(counter.found);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_SearchByFirstLine)->Unit(benchmark::kMillisecond);

void BM_RtfToText(benchmark::State& state) {
  // Each line holds both escape forms: a code page byte (e9 is é in 1252) and a Unicode number
  // with its fallback character.
  std::string rtf = "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}\\f0 ";
  while (rtf.size() < 1000000) rtf += "Some text with caf\\'e9 and \\u8364? in it.\\par\n";
  // Closes the group that {\rtf1 opened.
  rtf += "}";
  for (auto _ : state) benchmark::DoNotOptimize(RtfToText(rtf));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(rtf.size()));
}
BENCHMARK(BM_RtfToText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
