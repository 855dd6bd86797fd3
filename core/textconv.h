// Conversions between UTF-16 (names and user texts), UTF-8 (paths, logs,
// settings) and the 8-bit code pages found on media and in stored files.
#pragma once

#include <string>
#include <string_view>

// UTF-16 to UTF-8; lone surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view s);
// The same conversion appended to out (listings build long texts this way
// without a string per name).
void AppendUtf16AsUtf8(std::string& out, std::u16string_view s);
// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s);

// Converts bytes between two iconv character sets. Characters that cannot be
// converted become '?'. Never throws; an unknown charset gives an empty result
// and false in *ok (when given).
std::string ConvertCharset(std::string_view bytes, const char* from, const char* to, bool* ok = nullptr);

// Upper-cases ASCII letters only (settings keys, switches, extensions).
std::string AsciiUpper(std::string_view s);
std::u16string AsciiUpper(std::u16string_view s);
