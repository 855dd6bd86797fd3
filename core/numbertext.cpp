/*
 * Turns typed text into a range-checked 64-bit number, and numbers into wide decimal text, alone
 * or inside a translated sentence.
 */
#include "core/numbertext.h"

#include <limits>

#include "core/placeholders.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::optional<int64_t> ParseWholeNumber(std::u16string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  bool negative = false;
  if (b < e && (text[b] == u'+' || text[b] == u'-')) negative = text[b++] == u'-';
  if (b == e) return std::nullopt;
  // Accumulate as a negative value so that the Int64 minimum fits.
  int64_t value = 0;
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  for (size_t i = b; i < e; ++i) {
    char16_t c = text[i];
    if (c < u'0' || c > u'9') return std::nullopt;
    int digit = c - u'0';
    // Tests before multiplying, as signed overflow is undefined. At value -922337203685477580 the
    // digit 8 still passes and gives the minimum; for 9 the bound is -922337203685477579, so it is
    // refused.
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (negative) return value;
  // The minimum has no positive counterpart in 64 bits.
  if (value == kMin) return std::nullopt;
  return -value;
}

std::u16string NumberText(int64_t n) {
  std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

std::u16string FormatCountText(const std::u16string& text, int64_t n) {
  return FillPlaceholders(text, {NumberText(n)});
}
