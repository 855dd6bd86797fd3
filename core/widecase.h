// Upper-case mapping of UTF-16 characters by the Unicode rules, independent
// of the process's locale, for comparisons that ignore case.
#pragma once

#include <string>
#include <string_view>

// The upper-case form of a character of the Basic Multilingual Plane whose
// upper case is a single character of that plane; any other character
// (surrogates among them) is returned unchanged.
char16_t UpperWideChar(char16_t c);
// Every character mapped with UpperWideChar.
std::u16string UpperWide(std::u16string_view s);
