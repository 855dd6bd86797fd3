/*
 * Puts report lines on a printer or into a UTF-8 text file. Both functions take the finished lines
 * in order and report failure through their return value.
 */
#include "ui/filelistprint.h"

#include <algorithm>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include "core/stream.h"
#include "core/textconv.h"
#include "ui/qstringconv.h"

bool PrintReportLines(QPrinter& printer, const std::vector<std::u16string>& lines) {
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  QFont font(QStringLiteral("Courier New"), 8);
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  painter.setFont(font);
  const QFontMetrics metrics(painter.font());
  const QRect page = painter.viewport();
  const int lineHeight = std::max(1, metrics.lineSpacing());
  // A page 1000 units high with lines of 12 holds 83 of them. The lower limit of 1 lets even a
  // very low page take a line.
  const int perPage = std::max(1, page.height() / lineHeight);
  int onPage = 0;
  for (const std::u16string& line : lines) {
    // The page is turned only when another line is waiting, so a report that exactly fills its
    // last page gets no blank one after it.
    if (onPage == perPage) {
      printer.newPage();
      onPage = 0;
    }
    const QRect box(0, onPage * lineHeight, page.width(), lineHeight);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, ToQString(line));
    ++onPage;
  }
  return painter.end();
}

bool SaveReportLines(const std::string& path, const std::vector<std::u16string>& lines) {
  try {
    TFileStream out(path, TFileStream::Mode::Create);
    for (const std::u16string& line : lines) {
      const std::string text = Utf16ToUtf8(line) + "\n";
      out.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
