// Open-addressing hash tables with linear probing: THashTable maps
// non-negative 32-bit keys to pointer-wide values, TStringTable maps 8-bit
// texts to values through it. Lookups leave a cursor on the slot they
// examined, so a caller can read or walk from there.
//
// Values are intptr_t: callers store numbers or object pointers
// (reinterpret_cast) in them. 0 doubles as "nothing", as the lookups return 0
// for a missing key.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/hashtableerror.h"

class THashTable {
 public:
  using Key = int32_t;
  using Value = intptr_t;

  // Empty table of 256 slots.
  THashTable();
  virtual ~THashTable() = default;
  THashTable(const THashTable&) = delete;
  THashTable& operator=(const THashTable&) = delete;

  // The key's value, or 0 when it is absent. Leaves the cursor on the slot
  // where the probe stopped. Raises EHashTableError for a negative key.
  virtual Value Find(Key key);
  // Doubles the capacity; raises EHashTableError past the largest capacity.
  virtual void Grow();
  // The key's home slot. Raises EHashTableError for a negative key.
  virtual int32_t Hash(Key key) const;
  // Replaces the key's value when the key is present, else inserts it.
  virtual void Put(Key key, Value value);
  // Empties every slot; the capacity stays.
  virtual void Clear();
  // The value at the cursor; 0 when the cursor is outside the table or on an
  // empty or deleted slot.
  virtual Value Current() const;
  // The value of the first used slot in array order; 0 when there is none.
  virtual Value First();
  // Adds an entry without looking for the key first (duplicates are kept),
  // growing the table first when it is full enough. Returns the address of
  // the stored value, valid until the table grows or is cleared.
  virtual Value* Insert(Key key, Value value);
  // The value of the next used slot after the cursor; 0 at the end.
  virtual Value Next();
  // Marks the key's slot deleted and returns its value; 0 when absent.
  virtual Value Remove(Key key);

  // Continues the last probe: from the slot after the cursor, the next slot
  // holding key, stopping at an empty slot or when the probe comes back to
  // where it started. The value, or 0.
  Value FindNext(Key key);
  // Rebuilds the table with n slots. Raises EHashTableError ("Invalid
  // capacity") when the entries would fill n slots to the load factor or
  // more, or n exceeds 0x3FFFFFF; the table is then unchanged.
  void SetCapacity(int32_t n);

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }

 protected:
  static constexpr Key kEmpty = -1;
  static constexpr Key kDeleted = -2;
  struct Slot {
    Key key;
    Value value;
  };
  // Slot index of the cursor; negative for none.
  int64_t CursorSlot() const { return cursor_; }

 private:
  int32_t NextSlot(int32_t slot) const { return slot + 1 == capacity_ ? 0 : slot + 1; }
  // Probes for key; returns the slot where the probe stopped.
  int32_t Probe(Key key) const;
  // Stores the entry in the first free slot from its home slot; no growth.
  int32_t Place(Key key, Value value);

  // Refills a fresh array of n slots with the entries, dropping the deleted
  // markers.
  void Rebuild(int32_t n);

  double multiplier_ = 0.6180339887498949;
  std::vector<Slot> slots_;
  int32_t count_ = 0;
  int32_t capacity_ = 256;
  double loadFactor_ = 0.8;
  int64_t cursor_ = -1;
  // Slots marked deleted. Inserts rebuild the table when used and deleted
  // slots together reach the load factor, so probes always meet empty slots.
  int32_t deleted_ = 0;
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
