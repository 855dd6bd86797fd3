/*
 * Scans texts for "%" sequences in two ways. FillPlaceholders replaces a few simple forms by
 * ready-made strings, while FormatPlaceholders recognizes the wider printf syntax and lists what
 * it finds. SamePlaceholders compares two such lists to tell whether a translation fits its
 * English text.
 */
#include "core/placeholders.h"

#include <string_view>

std::u16string FillPlaceholders(const std::u16string& text, std::initializer_list<std::u16string> values) {
  std::u16string out;
  out.reserve(text.size());
  auto next = values.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // NUL stands for the end of the text, so a "%" in last place is copied as it is.
    const char16_t kind = i + 1 < text.size() ? text[i + 1] : u'\0';
    // "%s of %d%%" with the values "3" and "10" becomes "3 of 10%". Inserted values are not
    // scanned again, so a "%s" inside one stays.
    if (c == u'%' && kind == u'%') {
      out += u'%';
      ++i;
    } else if (c == u'%' && next != values.end() &&
               (kind == u's' || kind == u'd' || kind == u'u' || kind == u'D' || kind == u'f')) {
      out += *next++;
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

bool IsIn(char16_t c, std::u16string_view set) { return set.find(c) != std::u16string_view::npos; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The length of the placeholder starting at text[at] (a "%"); 0 when none.
size_t PlaceholderLength(const std::u16string& text, size_t at) {
  size_t i = at + 1;
  const size_t n = text.size();
  while (i < n && IsIn(text[i], u"-+#0")) ++i;
  if (i < n && text[i] == u'*') {
    ++i;
  } else {
    while (i < n && IsDigit(text[i])) ++i;
  }
  if (i < n && text[i] == u'.') {
    ++i;
    if (i < n && text[i] == u'*') {
      ++i;
    } else {
      while (i < n && IsDigit(text[i])) ++i;
    }
  }
  // Two-letter lengths are tried first; taking a single "l" from "%lld" would leave another "l"
  // where the conversion letter must be.
  if (i + 1 < n && ((text[i] == u'l' && text[i + 1] == u'l') || (text[i] == u'h' && text[i + 1] == u'h'))) {
    i += 2;
  } else if (i < n && IsIn(text[i], u"hlzjtL")) {
    ++i;
  }
  // i is at the conversion letter: for "%5.2f" at position 0 it is 4, so the length is 5.
  if (i < n && IsIn(text[i], u"diouxXeEfgGcspD")) return i + 1 - at;
  return 0;
}

}  // namespace

std::vector<std::u16string> FormatPlaceholders(const std::u16string& text) {
  std::vector<std::u16string> found;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'%') continue;
    if (i + 1 < text.size() && text[i + 1] == u'%') {
      ++i;
      continue;
    }
    const size_t length = PlaceholderLength(text, i);
    if (length == 0) continue;
    found.push_back(text.substr(i, length));
    // Stops on the last character of the placeholder, as the loop itself adds one more.
    i += length - 1;
  }
  return found;
}

bool SamePlaceholders(const std::u16string& english, const std::u16string& translation) {
  // Most texts hold no "%" at all.
  if (english.find(u'%') == std::u16string::npos && translation.find(u'%') == std::u16string::npos) return true;
  // Compares the exact spelling, so "%d" against "%5d" counts as different, and so does a changed
  // order.
  return FormatPlaceholders(english) == FormatPlaceholders(translation);
}
