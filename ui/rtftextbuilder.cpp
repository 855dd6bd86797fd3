/*
 * Appends formatted runs to a document through one cursor that starts at its end. Text adds a run
 * to the current block, and Paragraph formats that block and marks it finished. The next block is
 * made only when something follows, so the last paragraph leaves no empty block behind.
 */
#include "ui/rtftextbuilder.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextDocument>

TRtfTextBuilder::TRtfTextBuilder(QTextDocument* document, const QFont& baseFont)
    : cursor_(document), baseFont_(baseFont) {
  cursor_.movePosition(QTextCursor::End);
}

void TRtfTextBuilder::Text(const std::u16string& text, const TRtfCharFormat& format) {
  if (newBlock_) {
    cursor_.insertBlock();
    newBlock_ = false;
  }
  QTextCharFormat f;
  QFont font = baseFont_;
  if (!format.fontName.empty()) font.setFamilies({QString::fromStdString(format.fontName), baseFont_.family()});
  // Sizes come in half points: 23 gives 11.5 points.
  font.setPointSizeF(format.halfPoints / 2.0);
  font.setBold(format.bold);
  font.setItalic(format.italic);
  font.setUnderline(format.underline);
  font.setStrikeOut(format.strike);
  f.setFont(font);
  if (format.hasColor) f.setForeground(QColor::fromRgb(format.color));
  cursor_.insertText(QString::fromStdU16String(text), f);
}

void TRtfTextBuilder::Paragraph(TRtfAlign align) {
  // A block still pending here means two paragraph ends in a row; making it now keeps the empty
  // paragraph as a line of its own.
  if (newBlock_) cursor_.insertBlock();
  QTextBlockFormat block = cursor_.blockFormat();
  switch (align) {
    case TRtfAlign::Left: block.setAlignment(Qt::AlignLeft); break;
    case TRtfAlign::Center: block.setAlignment(Qt::AlignHCenter); break;
    case TRtfAlign::Right: block.setAlignment(Qt::AlignRight); break;
    case TRtfAlign::Justify: block.setAlignment(Qt::AlignJustify); break;
  }
  cursor_.setBlockFormat(block);
  newBlock_ = true;
}

bool LoadRtfDocument(std::string_view data, QTextDocument* document, const QFont& baseFont) {
  document->clear();
  if (!LooksLikeRtf(data)) return false;
  TRtfTextBuilder builder(document, baseFont);
  return ReadRtf(data, builder);
}
