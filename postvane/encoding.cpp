/*
 * Walks the text once, with a state set by the latest escape sequence deciding whether bytes are
 * copied singly or converted in pairs. Escapes take three bytes and are looked for before the
 * state is, so they end a double-byte run.
 */
#include "postvane/encoding.h"

#include <cstdint>

namespace {

constexpr uint8_t kEsc = 0x1B;

enum class JisState { kAscii, kJis, kOther };

JisState StateOfEscape(uint8_t a, uint8_t b) {
  if (a == '(' && (b == 'B' || b == 'J')) return JisState::kAscii;
  if (a == '$' && b == 'B') return JisState::kJis;
  return JisState::kOther;
}

// Appends the Shift_JIS form of the JIS X 0208 pair c1 c2.
void AppendShiftJis(uint8_t c1, uint8_t c2, std::string& out) {
  uint8_t s1 = 0;
  // Lead bytes reach 0x9F at c1 0x5E and go on at 0xE0 from 0x5F.
  if (c1 >= 0x21 && c1 <= 0x5E) {
    s1 = static_cast<uint8_t>(((c1 + 1) >> 1) + 0x70);
  } else if (c1 >= 0x5F && c1 <= 0x7E) {
    s1 = static_cast<uint8_t>(((c1 + 1) >> 1) + 0xB0);
  }
  uint8_t s2;
  // Two values of c1 share a lead byte: the odd one takes trail bytes from 0x40, stepping over
  // 0x7F, the even one from 0x9F. So 0x24 0x22 gives 0x82 0xA0.
  if (c1 & 1) {
    s2 = static_cast<uint8_t>(c2 + 0x1F + (c2 >= 0x60 ? 1 : 0));
  } else {
    s2 = static_cast<uint8_t>(c2 + 0x7E);
  }
  out.push_back(static_cast<char>(s1));
  out.push_back(static_cast<char>(s2));
}

}  // namespace

std::string JisToShiftJis(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  JisState state = JisState::kAscii;
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c == kEsc) {
      if (i + 2 >= text.size()) break;
      state = StateOfEscape(static_cast<uint8_t>(text[i + 1]), static_cast<uint8_t>(text[i + 2]));
      i += 3;
    } else if (state == JisState::kJis) {
      if (i + 1 >= text.size()) break;
      AppendShiftJis(c, static_cast<uint8_t>(text[i + 1]), out);
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
      ++i;
    }
  }
  return out;
}
