// Small text helpers of the mail readers: removing characters from a line,
// escaping header text for the HTML header table, ASCII lower case.
#pragma once

#include <string>
#include <string_view>

// Removes from the zero-terminated text, in place, every character found in
// set, keeping the order of the others; returns text. A null or empty text
// or set leaves text unchanged.
char* RemoveChars(char* text, const char* set);
// The same for a string: removes every character of set; returns text.
std::string& RemoveChars(std::string& text, std::string_view set);

// Replaces "&" with "&amp;", "<" with "&lt;" and ">" with "&gt;", so that the
// text shows as it is written and never as markup; every other byte,
// quotation marks and bytes of 0x80 and above included, is copied, which
// keeps multibyte text intact. Never fails.
std::string HtmlEscape(std::string_view text);

// Lower-cases the ASCII letters of s (names of header fields, media types and
// character sets); other bytes are copied.
std::string AsciiLower(std::string_view s);
