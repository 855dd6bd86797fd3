// Character-set conversions of mail text. Inside postvane every 8-bit text is
// UTF-8, except the bodies and header tables that a Mail marks with the
// Shift_JIS character set; these functions bring text in the character set a
// message names into those forms.
#pragma once

#include <string>
#include <string_view>

// True when s is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view s);

// Text whose character set nobody declared: kept when it is valid UTF-8,
// otherwise read as Windows-1252 (the 8-bit text of Western mail programs).
std::string UndeclaredToUtf8(std::string_view bytes);

// Converts bytes in the named MIME character set (any case, an RFC 2231
// language suffix allowed) to UTF-8; sequences that are not valid in it
// become U+FFFD. An empty, ASCII or unknown charset gets the rule of
// UndeclaredToUtf8, and ISO-8859-1 is read as its superset Windows-1252.
std::string CharsetToUtf8(std::string_view bytes, std::string_view charset);

// Shift_JIS to UTF-8; invalid sequences become U+FFFD.
std::string ShiftJisToUtf8(std::string_view sjis);

// UTF-8 to Shift_JIS; characters without a Shift_JIS form become "?".
std::string Utf8ToShiftJis(std::string_view utf8);

// The longest prefix of the UTF-8 text s of at most max bytes that does not
// end inside a character.
std::string_view Utf8Prefix(std::string_view s, size_t max);
