// The main window's file list with a folder of a million found files: filling
// the model the way the engine does (cells set row by row through ITreeSink)
// and the way the window shows a folder (rows filled by their items when
// first drawn), then showing the list and scrolling to its last row. The
// counters give the memory the model adds per row.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <memory>
#include <string>

#include "bench/support/qtbenchmain.h"
#include "engine/model/customitem.h"
#include "ui/filelistview.h"
#include "ui/treemodel.h"

namespace {

constexpr int kRows = 1000000;

// A found file that fills its row with its name.
class TBenchItem : public TCustomItem {
 public:
  std::u16string GetReportLine() override { return {}; }
  void UpdateTreeItem(ITreeNode& node) override { node.SetCell(0, Name); }
};

void AddColumns(TTreeModel& model) {
  for (const char16_t* title : {u"Name", u"Size", u"Condition", u"Type"})
    model.AddColumn({title, 100, TColumnKind::Text, false, true});
}

// The cells a raw-scan file sets: name, size, condition, type.
void FillThroughSink(ITreeSink& sink) {
  TTreeUpdate update(sink);
  std::u16string name = u"f0000000.jpg";
  const std::u16string size = u"1048576", condition = u"good", type = u"JPEG image";
  for (int i = 0; i < kRows; ++i) {
    for (int d = 7, v = i; d >= 1; --d, v /= 10) name[static_cast<size_t>(d)] = static_cast<char16_t>(u'0' + v % 10);
    ITreeNode* row = sink.AddNode(nullptr);
    row->SetCell(0, name);
    row->SetCell(1, size);
    row->SetCell(2, condition);
    row->SetCell(3, type);
    row->SetImageIndex(2);
  }
}

// The rows of a shown folder: each carries its item and fills itself later.
void FillFolderRows(TTreeModel& model, TCustomItem* item) {
  TTreeUpdate update(model);
  for (int i = 0; i < kRows; ++i) {
    ITreeNode* row = model.AddNode(nullptr);
    row->SetData(item);
    model.FillLater(row);
  }
}

template <class Fill>
void RunFill(benchmark::State& state, Fill fill) {
  for (auto _ : state) {
    state.PauseTiming();
    auto model = std::make_unique<TTreeModel>();
    AddColumns(*model);
    state.ResumeTiming();
    fill(*model);
    state.PauseTiming();
    state.counters["model_bytes_per_item"] = static_cast<double>(model->MemoryUsed()) / kRows;
    model.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_FillThroughSink(benchmark::State& state) { RunFill(state, [](TTreeModel& m) { FillThroughSink(m); }); }

void BM_FillFolderRows(benchmark::State& state) {
  TBenchItem item;
  item.Name = u"found.jpg";
  RunFill(state, [&item](TTreeModel& m) { FillFolderRows(m, &item); });
}

// Showing a filled list in a new view and scrolling to its last row; the
// counters split the time between the two.
void BM_ShowAndScrollToLast(benchmark::State& state) {
  TTreeModel model;
  AddColumns(model);
  FillThroughSink(model);
  double showMs = 0, scrollMs = 0;
  for (auto _ : state) {
    TFileListView view;
    view.resize(800, 600);
    QElapsedTimer timer;
    timer.start();
    view.setModel(&model);
    view.show();
    QCoreApplication::processEvents();
    const double shown = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    view.scrollToBottom();
    QCoreApplication::processEvents();
    const double scrolled = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    state.SetIterationTime((shown + scrolled) / 1e3);
    showMs += shown;
    scrollMs += scrolled;
    const QModelIndex last = model.index(kRows - 1, 0);
    if (!view.viewport()->rect().intersects(view.visualRect(last))) state.SkipWithError("last row not shown");
  }
  state.counters["show_ms"] = showMs / static_cast<double>(state.iterations());
  state.counters["scroll_ms"] = scrollMs / static_cast<double>(state.iterations());
}

BENCHMARK(BM_FillThroughSink)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FillFolderRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShowAndScrollToLast)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return qtbench::Run(argc, argv); }
