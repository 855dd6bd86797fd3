#include "core/placeholders.h"

std::u16string FillPlaceholders(const std::u16string& text, std::initializer_list<std::u16string> values) {
  std::u16string out;
  out.reserve(text.size());
  auto next = values.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const char16_t kind = i + 1 < text.size() ? text[i + 1] : u'\0';
    if (c == u'%' && kind == u'%') {
      out += u'%';
      ++i;
    } else if (c == u'%' && next != values.end() && (kind == u's' || kind == u'd' || kind == u'D' || kind == u'f')) {
      out += *next++;
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}
