// Adding lines to the log window: at the highest log level the engine logs
// every item, so appending (and dropping the oldest line once the window is
// full) must stay cheap, shown or hidden.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "bench/support/qtbenchmain.h"
#include "ui/debugboxwindow.h"

namespace {

// Arguments: whether the window is shown; lines added between two passes of
// the event loop (a long operation pumps messages now and then).
void BM_AddLine(benchmark::State& state) {
  TDebugBoxWindow window;
  window.SetShown(state.range(0) != 0);
  const std::string line = "TFATDirectory.ReadEntries: entry 12345 of cluster 67890 read";
  // Start from a full list, so each line also drops the oldest one.
  for (int i = 0; i < TDebugBoxWindow::kDefaultMaxLines; ++i) window.AddLine(line);
  QCoreApplication::processEvents();
  const int64_t perPass = state.range(1);
  int64_t n = 0;
  for (auto _ : state) {
    window.AddLine(line);
    if (++n % perPass == 0) QCoreApplication::processEvents();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_AddLine)->ArgsProduct({{0, 1}, {1, 100}});

}  // namespace

int main(int argc, char** argv) { return qtbench::Run(argc, argv); }
