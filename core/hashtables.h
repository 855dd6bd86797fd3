// THashTable maps non-negative 32-bit keys to pointer-wide values in an
// open-addressing table (core/openhashtable.h) whose probes wrap modulo the
// capacity, so any capacity will do; a negative key raises EHashTableError.
// TStringTable maps 8-bit texts to values through it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "core/openhashtable.h"

// Probing for THashTable: any capacity up to 0x3FFFFFF slots, the slot after
// the last is the first, negative keys are refused.
struct THashTablePolicy {
  static constexpr int32_t kMaxCapacity = 0x3FFFFFF;
  static constexpr bool kIgnoreNegativeKeys = false;
  static constexpr bool kCountInserts = false;
  static int64_t NextSlot(int64_t slot, int32_t capacity) {
    // A branch the probes rarely take is cheaper than a conditional move.
    if (slot + 1 == capacity) [[unlikely]]
      return 0;
    return slot + 1;
  }
  static int64_t RoundCapacity(int32_t n) { return n; }
};

class THashTable : public TOpenHashTable<int32_t, THashTablePolicy> {
 public:
  using TOpenHashTable::FindNext;
};

// One entry of a TStringTable: the text it is filed under and its value.
struct TStringNode {
  std::string key;
  THashTable::Value value;
};

// Maps 8-bit texts (compared byte for byte) to values. Each text is filed
// under its hash in the base table, whose value points to the text's node;
// texts whose hashes collide are kept side by side. The table owns the nodes.
class TStringTable : public THashTable {
 public:
  TStringTable() = default;
  ~TStringTable() override;

  // The hash key of a text: h = h * 131 + byte over the text in wrapping
  // 32-bit arithmetic, as a non-negative number. Raises EHashTableError when
  // h wraps to -2147483648, which has no positive absolute value.
  static Key StringHash(const std::string& text);

  // Adds a node for text (even when the text is present already) and
  // returns the address of its value, valid until Clear.
  Value* Add(const std::string& text, Value value);
  // The value of the first node with exactly that text; 0 when none.
  Value Get(const std::string& text);
  // Finds the first node with exactly that text; false when none.
  bool FindNode(const std::string& text, TStringNode*& node);
  // Walk over the nodes' values in slot order; 0 at the end.
  Value FirstValue();
  Value NextValue();
  // The text of the node at the cursor; empty when there is none.
  std::string CurrentKey() const;
  // Frees every node and empties the table.
  void Clear() override;

 private:
  static Value NodeValue(Value slotValue);

  std::deque<TStringNode> nodes_;
};
