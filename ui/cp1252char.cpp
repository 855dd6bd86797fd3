/*
 * Turns a Windows-1252 byte into its UTF-16 character through a table that is built on the first
 * call.
 */
#include "ui/cp1252char.h"

#include <array>
#include <string>

#include "core/textconv.h"

namespace {

std::array<char16_t, 256> MakeTable() {
  std::array<char16_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    table[static_cast<size_t>(b)] = static_cast<char16_t>(b);
    // The lower half is ASCII, where the byte is already the character.
    if (b < 128) continue;
    bool ok = false;
    const std::string utf16 = ConvertCharset(std::string(1, static_cast<char>(b)), "CP1252", "UTF-16LE", &ok);
    const char16_t c = ok && utf16.size() == 2
                           ? static_cast<char16_t>(static_cast<uint8_t>(utf16[0]) | static_cast<uint8_t>(utf16[1]) << 8)
                           : u'?';
    // A question mark can only stand for a failed conversion here, because the real one is byte 63
    // and was handled above.
    table[static_cast<size_t>(b)] = c == u'?' ? u'\uFFFD' : c;
  }
  return table;
}

}  // namespace

char16_t Cp1252Char(uint8_t byte) {
  static const std::array<char16_t, 256> table = MakeTable();
  return table[byte];
}
