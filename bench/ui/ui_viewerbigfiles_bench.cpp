// Big and long-line files in the file viewer, each as a user meets it: the
// view prepared, the window shown and scrolled to the end, then closed. The
// counters give the time to the first shown page, the heap in use while it
// is shown and after the end is laid out, and the heap left after the
// viewer closed; the heap before the view is subtracted.
//   html_18mb          an 18 MB HTML report (paragraphs, tables, long lines)
//   text_one_line_6mb  a text file of one 6 MB line
//   converted_one_line a converter's 21 MB output of one line
//   text_100mb         a 100 MB text file of short lines
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextEdit>
#include <string>
#include <vector>

#include "bench/support/qtbenchmain.h"
#include "core/msgbox.h"
#include "core/stream.h"
#include "platform/folders.h"
#include "tests/support/fakemsgbox.h"
#include "tests/support/testsupport.h"
#include "ui/memoryusage.h"
#include "ui/viewerdialog.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// The viewer with its modal show replaced by a show, a scroll to the end
// and a close, timed and measured.
class MeasuredViewer : public TViewerDialog {
 public:
  int64_t startNs = 0;
  QElapsedTimer timer;
  double shownMs = 0;
  double endMs = 0;
  uint64_t shownHeap = 0;
  uint64_t endHeap = 0;

 protected:
  void ShowModal() override {
    show();
    QCoreApplication::processEvents();
    RichEdit()->viewport()->grab();
    shownMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    shownHeap = AllocatedHeapBytes();
    RichEdit()->moveCursor(QTextCursor::End);
    RichEdit()->verticalScrollBar()->setValue(RichEdit()->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    RichEdit()->viewport()->grab();
    endMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    endHeap = AllocatedHeapBytes();
    hide();
  }
};

std::string HtmlReport(size_t size) {
  std::string html = "<html><head><title>Report</title></head><body>\r\n";
  const std::string block =
      "<h2>Section</h2>\r\n<p>Paragraph with <b>bold</b>, <i>italic</i> and <u>underlined</u> words, entities "
      "&amp; &eacute; &#8364; and <a href=\"http://example.com/page\">a link</a>.<br/>Next line.</p>\r\n"
      "<table><tr><td>cell one</td><td>cell two</td></tr><tr><td>cell three</td><td>cell four</td></tr></table>\r\n"
      "<pre>  preformatted\r\n    text</pre>\r\n";
  // A long paragraph every so often, as an export of a mail or a log gives.
  std::string longParagraph = "<p>";
  while (longParagraph.size() < 200000) longParagraph += "word of a very long paragraph ";
  longParagraph += "</p>\r\n";
  size_t n = 0;
  while (html.size() < size) html += (++n % 200 == 0) ? longParagraph : block;
  return html + "</body></html>\r\n";
}

std::string LinesText(size_t size) {
  std::string text;
  text.reserve(size + 64);
  for (size_t line = 0; text.size() < size; ++line)
    text += "line " + std::to_string(line) + " of a large log file, with some words after the number\n";
  return text;
}

// Views data under name and fills the counters.
void Measure(benchmark::State& state, const std::string& data, const std::u16string& name,
             const TConverterList* converters = nullptr) {
  testsupport::RecordingMessageBox boxes;
  boxes.answer = mrYes;
  double shownMs = 0, endMs = 0, shown = 0, end = 0, after = 0;
  for (auto _ : state) {
    TMemoryStream stream(std::vector<uint8_t>(data.begin(), data.end()));
    malloc_trim(0);
    const double before = static_cast<double>(AllocatedHeapBytes());
    {
      MeasuredViewer viewer;
      if (converters) viewer.SetConverters(*converters);
      viewer.timer.start();
      viewer.View(stream, name);
      shownMs += viewer.shownMs;
      endMs += viewer.endMs;
      shown += static_cast<double>(viewer.shownHeap) - before;
      end += static_cast<double>(viewer.endHeap) - before;
      // The viewer lives on after a view: what it still holds counts.
      after += static_cast<double>(AllocatedHeapBytes()) - before;
    }
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["shown_ms"] = shownMs / runs;
  state.counters["end_ms"] = endMs / runs;
  state.counters["shown_heap_mb"] = shown / runs / kMiB;
  state.counters["end_heap_mb"] = end / runs / kMiB;
  state.counters["closed_heap_mb"] = after / runs / kMiB;
  state.counters["file_mb"] = static_cast<double>(data.size()) / kMiB;
}

void BM_Html18Mb(benchmark::State& state) { Measure(state, HtmlReport(18u << 20), u"report.html"); }

void BM_TextOneLine6Mb(benchmark::State& state) { Measure(state, std::string(6u << 20, 'x'), u"one.txt"); }

void BM_ConvertedOneLine21Mb(benchmark::State& state) {
  // cat as the converter: its output is the file, one line of 21 MB.
  TConverterList converters;
  converters.AddText("[cat]\nprogram=/bin/cat\narguments=%in\nextensions=doc\noutput=text\n", "bench");
  std::string line(21u << 20, 'y');
  Measure(state, line, u"long.doc", &converters);
  RemovePrivateTempFolder();
}

void BM_Text100Mb(benchmark::State& state) { Measure(state, LinesText(100u << 20), u"big.txt"); }

BENCHMARK(BM_Html18Mb)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TextOneLine6Mb)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ConvertedOneLine21Mb)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Text100Mb)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return qtbench::Run(argc, argv); }
