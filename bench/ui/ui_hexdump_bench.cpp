// The viewer's hex dump of a 4 GiB file: showing it from its start, and
// scrolling it to its last row. The counters give the bytes the control read
// from the stream for one showing, which must stay at the rows it shows.
#include <benchmark/benchmark.h>

#include <QScrollBar>

#include "bench/support/qtbenchmain.h"
#include "tests/support/patternstream.h"
#include "ui/hexdump.h"

namespace {

constexpr int64_t k4GiB = int64_t{1} << 32;

// A shown control of 16 bytes per row and 40 lines.
struct TShownDump {
  TShownDump() {
    dump.SetBorder(THexDump::TBorderStyle::bsNone);
    dump.show();
    const QSize want((10 + 4 * 16) * dump.CharWidth(), 40 * dump.LineHeight());
    dump.resize(want);
    dump.resize(dump.size() + want - dump.viewport()->size());
  }
  THexDump dump;
};

void ReportReads(benchmark::State& state, int64_t bytesRead, const THexDump& dump) {
  state.counters["bytes_read"] = static_cast<double>(bytesRead) / static_cast<double>(state.iterations());
  state.counters["bytes_shown"] = static_cast<double>(int64_t{dump.VisibleRows()} * dump.BytesPerRow());
}

void BM_OpenFourGiB(benchmark::State& state) {
  TShownDump shown;
  int64_t bytesRead = 0;
  for (auto _ : state) {
    testsupport::PatternStream stream(k4GiB);
    shown.dump.SetStream(&stream);
    shown.dump.grab();
    bytesRead += stream.BytesRead;
    shown.dump.SetStream(nullptr);
  }
  ReportReads(state, bytesRead, shown.dump);
}

void BM_ScrollFourGiBToEnd(benchmark::State& state) {
  TShownDump shown;
  int64_t bytesRead = 0;
  for (auto _ : state) {
    testsupport::PatternStream stream(k4GiB);
    shown.dump.SetStream(&stream);
    shown.dump.grab();
    shown.dump.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    shown.dump.grab();
    bytesRead += stream.BytesRead;
    shown.dump.SetStream(nullptr);
  }
  ReportReads(state, bytesRead, shown.dump);
}

BENCHMARK(BM_OpenFourGiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollFourGiBToEnd)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return qtbench::Run(argc, argv); }
