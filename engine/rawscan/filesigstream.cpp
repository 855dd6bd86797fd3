/*
 * Reads a signature database through another stream and, while Unscramble is on, maps what arrived
 * through a 256-entry table built at compile time.
 */
#include "engine/rawscan/filesigstream.h"

#include <array>

namespace {

constexpr std::array<uint8_t, 256> MakeUnscrambleTable() {
  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = filesigscramble::Unscramble(static_cast<uint8_t>(i));
  return table;
}

constexpr std::array<uint8_t, 256> kUnscramble = MakeUnscrambleTable();

// The transform must be a bijection, or stored bodies could not be read back.
constexpr bool IsBijection() {
  for (int i = 0; i < 256; ++i)
    if (filesigscramble::Unscramble(filesigscramble::Scramble(static_cast<uint8_t>(i))) != i) return false;
  return true;
}
static_assert(IsBijection());

}  // namespace

int64_t TFileSigStream::Read(void* buffer, int64_t count) {
  const int64_t n = source_.Read(buffer, count);
  if (Unscramble && n > 0) {
    auto* p = static_cast<uint8_t*>(buffer);
    // Only the n bytes that arrived are mapped. Stored 0xA7 reads back as 0x5C: 0xA7 - 0xA7 = 0,
    // rotated 0, XOR 0x5C.
    for (int64_t i = 0; i < n; ++i) p[i] = kUnscramble[p[i]];
  }
  return n;
}

int64_t TFileSigStream::Write(const void*, int64_t) { return 0; }
