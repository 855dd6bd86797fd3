// A 5 MB HTML file shown as formatted text: the viewer's conversion from a
// stream into a text document, against Qt's own HTML import of the same text
// into a document. The counters give both times and their ratio.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTextCursor>
#include <string>
#include <vector>

#include "bench/support/qtbenchmain.h"
#include "core/stream.h"
#include "ui/htmltorichtext.h"
#include "ui/offlinetextdocument.h"

namespace {

constexpr size_t kSize = 5 * 1000 * 1000;

// Appends whole blocks until kSize is reached, so the text ends up to one block plus the closing
// tags beyond it; html_bytes reports the true length.
std::string MakeHtml() {
  std::string html = "<html><head><title>Report</title><style>td { color: red }</style></head><body>\r\n";
  const std::string block =
      "<h2>Section</h2>\r\n<p>Paragraph with <b>bold</b>, <i>italic</i> and <u>underlined</u> words, entities "
      "&amp; &eacute; &#65; and <a href=\"http://example.com/page\">a link</a>.</p>\r\n"
      "<table><tr><td>cell one</td><td>cell two</td></tr><tr><td>cell three</td><td>cell four</td></tr></table>\r\n"
      "<center>centred line</center><!-- a comment -->\r\n";
  while (html.size() < kSize) html += block;
  html += "</body></html>\r\n";
  return html;
}

void BM_ConvertFiveMegabytes(benchmark::State& state) {
  const std::string html = MakeHtml();
  // Decoded ahead of the loop, so setHtml is not charged for UTF-8 decoding, while HTML2Rtf starts
  // from the bytes.
  const QString text = QString::fromUtf8(html);
  double convertMs = 0, setHtmlMs = 0;
  int64_t chars = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    {
      TMemoryStream stream(std::vector<uint8_t>(html.begin(), html.end()));
      TOfflineTextDocument document;
      QTextCursor cursor(&document);
      // Started after the stream, document and cursor exist, so convertMs holds the conversion
      // alone.
      timer.start();
      HTML2Rtf(stream, cursor);
      convertMs += static_cast<double>(timer.nsecsElapsed()) / 1e6;
      chars = document.characterCount();
    }
    {
      // A fresh document, so setHtml does not have to clear earlier content.
      TOfflineTextDocument document;
      timer.start();
      document.setHtml(text);
      setHtmlMs += static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["convert_ms"] = convertMs / runs;
  state.counters["sethtml_ms"] = setHtmlMs / runs;
  // Both sums cover the same runs, so no division is needed: 300 ms against 600 ms gives 0.5, and
  // below 1 the conversion is the faster.
  state.counters["ratio"] = convertMs / setHtmlMs;
  state.counters["chars"] = static_cast<double>(chars);
  state.counters["html_bytes"] = static_cast<double>(html.size());
}

// The library's own time per iteration spans both halves and their setup; compare the two by the
// counters.
BENCHMARK(BM_ConvertFiveMegabytes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return qtbench::Run(argc, argv); }
