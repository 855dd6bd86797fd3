// An open-addressing hash table with linear probing from non-negative 64-bit
// keys to pointer-wide values. Its capacity is a power of two, so probing
// wraps with a mask. Lookups leave a cursor on the slot they examined.
//
// Values are intptr_t (numbers or reinterpret_cast object pointers); 0
// doubles as "nothing".
#pragma once

#include <cstdint>
#include <vector>

#include "core/hashtableerror.h"

class THashTable64 {
 public:
  using Key = int64_t;
  using Value = intptr_t;

  // Empty table of 256 slots.
  THashTable64();
  virtual ~THashTable64() = default;
  THashTable64(const THashTable64&) = delete;
  THashTable64& operator=(const THashTable64&) = delete;

  // The key's value, or 0 when it is absent or negative. Leaves the cursor
  // on the slot where the probe stopped.
  virtual Value Find(Key key);
  // Doubles the capacity; raises EHashTableError past the largest capacity.
  virtual void Grow();
  // The key's home slot. Raises EHashTableError for a negative key.
  virtual int64_t Hash(Key key) const;
  // Replaces the key's value when present, else inserts; a negative key is
  // ignored.
  virtual void Put(Key key, Value value);
  // Empties every slot; the capacity and the counters stay.
  virtual void Clear();
  // The value at the cursor; 0 when the cursor is outside the table or on an
  // empty or deleted slot.
  virtual Value Current() const;
  // The value of the first used slot in array order; 0 when there is none.
  virtual Value First();
  // Adds an entry without looking for the key first, growing the table first
  // when it is full enough. Returns the address of the stored value (valid
  // until the table grows or is cleared), or nullptr for a negative key.
  virtual Value* Insert(Key key, Value value);
  // The value of the next used slot after the cursor; 0 at the end.
  virtual Value Next();
  // Marks the key's slot deleted and returns its value; 0 when absent.
  // Raises EHashTableError for a negative key.
  virtual Value Remove(Key key);

  // Marks the slot at the cursor deleted and returns its value; 0 (and no
  // change) when the cursor is not on a used slot.
  Value RemoveCurrent();
  // Rebuilds the table with n slots, n rounded up to a power of two. Raises
  // EHashTableError ("Invalid capacity") when the entries would fill the
  // slots to the load factor or more, or n exceeds 0x7FFFFFF; the table is
  // then unchanged.
  void SetCapacity(int32_t n);

  int64_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  // Occupied slots passed by inserts, and inserts, since creation.
  int64_t Collisions() const { return collisions_; }
  int64_t Inserts() const { return inserts_; }

 private:
  static constexpr Key kEmpty = -1;
  static constexpr Key kDeleted = -2;
  struct Slot {
    Key key;
    Value value;
  };

  int64_t NextSlot(int64_t slot) const { return (slot + 1) & (capacity_ - 1); }
  int64_t Probe(Key key) const;
  // Stores the entry in the first free slot from its home slot; no growth.
  // Returns the slot and adds the occupied slots passed to *passed.
  int64_t Place(Key key, Value value, int64_t* passed);

  // Refills a fresh array of n slots with the entries, dropping the deleted
  // markers.
  void Rebuild(int32_t n);

  double multiplier_ = 0.6180339887498949;
  std::vector<Slot> slots_;
  int64_t count_ = 0;
  int32_t capacity_ = 256;
  double loadFactor_ = 0.8;
  int64_t cursor_ = -1;
  // Slots marked deleted. Inserts rebuild the table when used and deleted
  // slots together reach the load factor, so probes always meet empty slots.
  int64_t deleted_ = 0;
  int64_t collisions_ = 0;
  int64_t inserts_ = 0;
};
