// THashTable64 maps non-negative 64-bit keys to pointer-wide values in an
// open-addressing table (core/openhashtable.h) whose capacity is a power of
// two, so probing wraps with a mask. Find, Put and Insert ignore negative
// keys; the table counts its inserts and the collisions they met.
#pragma once

#include <bit>
#include <cstdint>

#include "core/openhashtable.h"

// Probing for THashTable64: power-of-two capacities up to 0x7FFFFFF slots
// (SetCapacity rounds up), wrapping with a mask, negative keys ignored.
struct THashTable64Policy {
  static constexpr int32_t kMaxCapacity = 0x7FFFFFF;
  static constexpr bool kIgnoreNegativeKeys = true;
  static constexpr bool kCountInserts = true;
  static int64_t NextSlot(int64_t slot, int32_t capacity) { return (slot + 1) & (capacity - 1); }
  static int64_t RoundCapacity(int32_t n) {
    return n > 0 ? static_cast<int64_t>(std::bit_ceil(static_cast<uint32_t>(n))) : n;
  }
};

class THashTable64 : public TOpenHashTable<int64_t, THashTable64Policy> {
 public:
  using TOpenHashTable::Collisions;
  using TOpenHashTable::Inserts;
  using TOpenHashTable::RemoveCurrent;
};
