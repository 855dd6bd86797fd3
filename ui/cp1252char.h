// The characters of Windows-1252, the 8-bit code page of the text that found
// files hold when they declare none.
#pragma once

#include <cstdint>

// The Unicode character of byte in Windows-1252; U+FFFD for the five bytes
// the code page leaves unused.
char16_t Cp1252Char(uint8_t byte);
