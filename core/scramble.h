// The byte transform that scrambles the branding settings file on disk. Each
// byte maps on its own (no key, no position), so a scrambled file can be read
// from any offset. It hides the text from casual editing; it is no protection.
#pragma once

#include <cstddef>
#include <cstdint>

// The scrambled form of one plain byte.
uint8_t ScrambleByte(uint8_t plain);
// The plain form of one scrambled byte; UnscrambleByte(ScrambleByte(b)) == b.
uint8_t UnscrambleByte(uint8_t scrambled);

// The same over a buffer, in place.
void ScrambleBytes(uint8_t* data, size_t count);
void UnscrambleBytes(uint8_t* data, size_t count);
