/*
 * Turns the raw bytes of a file into text that a text widget can lay out. DecodeViewerText picks a
 * decoder by the leading bytes; GroupViewerLines then rewrites such a string in one pass. Neither
 * keeps state between calls.
 */
#include "ui/viewertext.h"

#include <QStringDecoder>
#include <string>

#include "core/textconv.h"

namespace {

// substr clamps its length, so data shorter than the mark compares unequal and needs no check of
// its own.
bool StartsWith(std::string_view data, std::string_view bom) { return data.substr(0, bom.size()) == bom; }

// A decoder keeps a character cut off at the end in its state: it is left
// out instead of shown as an error.
QString Decode(QStringDecoder& decoder, std::string_view data) {
  return decoder.decode(QByteArrayView(data.data(), static_cast<qsizetype>(data.size())));
}

}  // namespace

QString DecodeViewerText(std::string_view data) {
  QString text;
  if (StartsWith(data, "\xEF\xBB\xBF")) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    text = Decode(utf8, data.substr(3));
  } else if (StartsWith(data, "\xFF\xFE")) {
    QStringDecoder utf16(QStringDecoder::Utf16LE);
    text = Decode(utf16, data.substr(2));
  } else if (StartsWith(data, "\xFE\xFF")) {
    QStringDecoder utf16(QStringDecoder::Utf16BE);
    text = Decode(utf16, data.substr(2));
  } else {
    QStringDecoder utf8(QStringDecoder::Utf8);
    text = Decode(utf8, data);
    // The error state is known only after decoding; one invalid sequence discards the whole UTF-8
    // result.
    if (utf8.hasError()) text = QString::fromStdString(ConvertCharset(std::string(data), "CP1252", "UTF-8"));
  }
  // A UTF-16 pair cut in two leaves its first half.
  if (!text.isEmpty() && text.back().isHighSurrogate()) text.chop(1);
  text.replace(QChar(u'\0'), QChar(u' '));
  return text;
}

bool GroupViewerLines(QString& text, qsizetype maxChars) {
  // A piece must have room for both halves of a surrogate pair.
  if (maxChars < 2) maxChars = 2;
  QString out;
  out.reserve(text.size() + text.size() / maxChars + 1);
  qsizetype line = 0;
  qsizetype paragraph = 0;
  bool cut = false;
  const auto endLine = [&] {
    // Separators count too: with maxChars 4, the lines "ab", "cd", "ef" get a separator after "ab"
    // (2) and an LF after "cd" (2 + 1 + 2 = 5).
    if (paragraph >= maxChars) {
      out += u'\n';
      paragraph = 0;
    } else {
      out += QChar(QChar::LineSeparator);
      ++paragraph;
    }
    line = 0;
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
    if (c == u'\n' || c == u'\r') {
      endLine();
      continue;
    }
    // The cut waits for the next character, so a line of exactly maxChars stays whole.
    if (line >= maxChars || (line == maxChars - 1 && c.isHighSurrogate())) {
      cut = true;
      endLine();
    }
    out += c;
    ++line;
    ++paragraph;
  }
  text = std::move(out);
  return cut;
}
