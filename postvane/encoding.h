// Conversion of Japanese mail text from ISO-2022-JP to Shift_JIS, so that
// such text can be shown with the Shift_JIS character set.
#pragma once

#include <string>
#include <string_view>

// Converts the JIS X 0208 runs of ISO-2022-JP text (between ESC $ B and
// ESC ( B or ESC ( J) to Shift_JIS; every escape sequence is dropped and
// all other bytes are copied. Other double-byte or katakana sets are passed
// through unconverted. A text that ends inside an escape sequence or after
// the first byte of a pair ends there. Never fails.
std::string JisToShiftJis(std::string_view text);
