// Text conversions between postvane's texts (UTF-8, or Shift_JIS where a
// Mail says so) and the strings of the widgets.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

// text in the character set of a Mail (kShiftJisCharset or the default).
QString MailQString(const std::string& text, uint8_t charset);

// The language text of key in section (see GetLangText).
QString LangText(const char* section, const char* key);

inline QString Utf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }
