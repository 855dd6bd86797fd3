/*
 * Scrambles and unscrambles bytes through three reversible steps, singly or in place over a
 * buffer; the inverse undoes the steps in the opposite order.
 */
#include "core/scramble.h"

namespace {

// The transform: xor with kMask, rotate left by kRotate bits, add kOffset.
constexpr uint8_t kMask = 0xA7;
constexpr unsigned kRotate = 3;
constexpr uint8_t kOffset = 0x5B;

uint8_t RotateLeft(uint8_t v, unsigned n) { return static_cast<uint8_t>((v << n) | (v >> (8 - n))); }
uint8_t RotateRight(uint8_t v, unsigned n) { return static_cast<uint8_t>((v >> n) | (v << (8 - n))); }

}  // namespace

uint8_t ScrambleByte(uint8_t plain) {
  // For 0x41 the xor gives 0xE6, the rotation 0x37 and the sum 0x92; the outer cast wraps a sum
  // past 0xFF.
  return static_cast<uint8_t>(RotateLeft(static_cast<uint8_t>(plain ^ kMask), kRotate) + kOffset);
}

uint8_t UnscrambleByte(uint8_t scrambled) {
  return static_cast<uint8_t>(RotateRight(static_cast<uint8_t>(scrambled - kOffset), kRotate) ^ kMask);
}

void ScrambleBytes(uint8_t* data, size_t count) {
  for (size_t i = 0; i < count; ++i) data[i] = ScrambleByte(data[i]);
}

void UnscrambleBytes(uint8_t* data, size_t count) {
  for (size_t i = 0; i < count; ++i) data[i] = UnscrambleByte(data[i]);
}
