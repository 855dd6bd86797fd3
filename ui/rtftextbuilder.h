// Builds a Qt text document from rich text: the reader of core/rtfreader.h
// hands over runs and paragraphs, which become formatted blocks.
#pragma once

#include <QFont>
#include <QTextCursor>
#include <string_view>

#include "core/rtfreader.h"

class QTextDocument;

class TRtfTextBuilder : public IRtfSink {
 public:
  // Appends to document; runs without a font of their own use baseFont's
  // family, every run its own size.
  TRtfTextBuilder(QTextDocument* document, const QFont& baseFont);

  void Text(const std::u16string& text, const TRtfCharFormat& format) override;
  void Paragraph(TRtfAlign align) override;

 private:
  QTextCursor cursor_;
  QFont baseFont_;
  bool newBlock_ = false;
};

// Clears document and fills it with the rich text of data; false (document
// left empty) when data is not rich text.
bool LoadRtfDocument(std::string_view data, QTextDocument* document, const QFont& baseFont);
