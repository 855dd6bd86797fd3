#include "core/widecase.h"

#include <locale.h>
#include <wctype.h>

namespace {

// A UTF-8 character-type locale of its own, so the mapping does not follow
// whatever setlocale the program (or a test) has made. C.UTF-8 is built into
// the C library; without it only ASCII letters are mapped.
locale_t CaseLocale() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

}  // namespace

char16_t UpperWideChar(char16_t c) {
  if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  locale_t loc = CaseLocale();
  if (!loc) return c;
  wint_t u = towupper_l(static_cast<wint_t>(c), loc);
  return u <= 0xFFFF && !(u >= 0xD800 && u <= 0xDFFF) ? static_cast<char16_t>(u) : c;
}

std::u16string UpperWide(std::u16string_view s) {
  std::u16string r(s);
  for (char16_t& c : r) c = UpperWideChar(c);
  return r;
}
