#include "core/translate.h"

#include "core/textconv.h"

std::u16string Translate(const std::string& english) {
  size_t b = english.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = english.find_last_not_of(" \t\r\n");
  return Utf8ToUtf16(english.substr(b, e - b + 1));
}

const std::string* CurrentLangAbbrev() { return nullptr; }
