/*
 * Converts message and language texts to QString; text not marked Shift_JIS is converted only when
 * it is not valid UTF-8.
 */
#include "postvane/gui/qtext.h"

#include "postvane/charsets.h"
#include "postvane/lang.h"
#include "postvane/mail.h"

QString MailQString(const std::string& text, uint8_t charset) {
  if (charset == kShiftJisCharset) return Utf8(ShiftJisToUtf8(text));
  return Utf8(IsValidUtf8(text) ? text : UndeclaredToUtf8(text));
}

QString LangText(const char* section, const char* key) { return Utf8(GetLangText(section, key)); }
