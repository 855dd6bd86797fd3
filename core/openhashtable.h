// The open-addressing hash table with linear probing behind THashTable and
// THashTable64: non-negative keys map to pointer-wide values, and lookups
// leave a cursor on the slot they examined, so a caller can read or walk from
// there. The key type and a policy choose what differs between the two: how
// a probe wraps past the last slot (a compare, or a mask for power-of-two
// capacities), which capacities are allowed, what a negative key does and
// whether inserts are counted.
//
// Values are intptr_t: callers store numbers or object pointers
// (reinterpret_cast) in them. 0 doubles as "nothing", as the lookups return 0
// for a missing key.
//
// A Policy provides:
//   static int64_t NextSlot(int64_t slot, int32_t capacity)
//       slot + 1, or 0 past the last slot;
//   static int64_t RoundCapacity(int32_t n)
//       the number of slotArray SetCapacity(n) asks for;
//   static constexpr int32_t kMaxCapacity
//       the largest number of slotArray;
//   static constexpr bool kIgnoreNegativeKeys
//       true: Find, Put and Insert do nothing for a negative key; false: they
//       raise EHashTableError ("Keys must be positive");
//   static constexpr bool kCountInserts
//       whether Collisions() and Inserts() are counted (they stay 0 if not).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/hashtableerror.h"

template <class KeyT, class Policy>
class TOpenHashTable {
 public:
  using Key = KeyT;
  using Value = intptr_t;
  // Slot numbers and entry counts are as wide as the keys.
  using Index = KeyT;

  // Empty table of 256 slotArray.
  TOpenHashTable() : slots_(kInitialCapacity, Slot{kEmpty, 0}) {}
  virtual ~TOpenHashTable() = default;
  TOpenHashTable(const TOpenHashTable&) = delete;
  TOpenHashTable& operator=(const TOpenHashTable&) = delete;

  // The key's value, or 0 when it is absent (or negative and ignored).
  // Leaves the cursor on the slot where the probe stopped.
  virtual Value Find(Key key);
  // Doubles the capacity; raises EHashTableError past the largest capacity.
  virtual void Grow() { SetCapacity(capacity_ * 2); }
  // The key's home slot. Raises EHashTableError for a negative key.
  virtual Index Hash(Key key) const;
  // Replaces the key's value when the key is present, else inserts it.
  virtual void Put(Key key, Value value);
  // Empties every slot; the capacity and the counters stay.
  virtual void Clear();
  // The value at the cursor; 0 when the cursor is outside the table or on an
  // empty or deleted slot.
  virtual Value Current() const;
  // The value of the first used slot in array order; 0 when there is none.
  virtual Value First() {
    cursor_ = -1;
    return Next();
  }
  // Adds an entry without looking for the key first (duplicates are kept),
  // growing the table first when it is full enough. Returns the address of
  // the stored value, valid until the table grows or is cleared; nullptr for
  // an ignored negative key.
  virtual Value* Insert(Key key, Value value);
  // The value of the next used slot after the cursor; 0 at the end.
  virtual Value Next();
  // Marks the key's slot deleted and returns its value; 0 when absent.
  // Raises EHashTableError for a negative key.
  virtual Value Remove(Key key);

  // Rebuilds the table with Policy::RoundCapacity(n) slotArray. Raises
  // EHashTableError ("Invalid capacity") when the entries would fill them to
  // the load factor or more, or there would be more than
  // Policy::kMaxCapacity; the table is then unchanged.
  void SetCapacity(int32_t n);

  Index Count() const { return count_; }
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
  // Continues the last probe: from the slot after the cursor, the next slot
  // holding key, stopping at an empty slot or when the probe comes back to
  // where it started. The value, or 0.
  Value FindNext(Key key);
  // Marks the slot at the cursor deleted and returns its value; 0 (and no
  // change) when the cursor is not on a used slot.
  Value RemoveCurrent();
  // Occupied slotArray passed by inserts, and inserts, since creation; 0 unless
  // Policy::kCountInserts.
  int64_t Collisions() const { return collisions_; }
  int64_t Inserts() const { return inserts_; }

 private:
  static constexpr int32_t kInitialCapacity = 256;

  bool CursorInTable() const { return cursor_ >= 0 && cursor_ < capacity_; }
  Slot& At(int64_t slot) { return slots_[static_cast<size_t>(slot)]; }
  const Slot& At(int64_t slot) const { return slots_[static_cast<size_t>(slot)]; }
  int64_t NextSlot(int64_t slot) const { return Policy::NextSlot(slot, capacity_); }
  // Probes for key; returns the slot where the probe stopped.
  int64_t Probe(Key key) const;
  // Stores the entry in the first free slot from its home slot; no growth.
  // Returns the slot; with kCount, adds the occupied slotArray passed to the
  // collisions.
  template <bool kCount>
  int64_t Place(Key key, Value value);
  // The number of entries at which an insert into n slotArray grows or rebuilds.
  int64_t Threshold(int64_t n) const { return std::llround(static_cast<double>(n) * loadFactor_); }

  // Refills a fresh array of n slotArray with the entries, dropping the deleted
  // markers.
  void Rebuild(int32_t n);

  double multiplier_ = 0.6180339887498949;
  std::vector<Slot> slots_;
  Index count_ = 0;
  int32_t capacity_ = kInitialCapacity;
  double loadFactor_ = 0.8;
  int64_t cursor_ = -1;
  // Slots marked deleted. Inserts rebuild the table when used and deleted
  // slotArray together reach the load factor, so probes always meet empty slotArray.
  Index deleted_ = 0;
  int64_t collisions_ = 0;
  int64_t inserts_ = 0;
};

template <class KeyT, class Policy>
typename TOpenHashTable<KeyT, Policy>::Index TOpenHashTable<KeyT, Policy>::Hash(Key key) const {
  if (key < 0) throw EHashTableError("Keys must be positive");
  // floor(frac(key * multiplier) * capacity) in extended precision; both
  // truncations go toward zero, and the operands are non-negative.
  long double product = static_cast<long double>(key) * static_cast<long double>(multiplier_);
  long double frac = product - std::truncl(product);
  return static_cast<Index>(frac * static_cast<long double>(capacity_));
}

template <class KeyT, class Policy>
int64_t TOpenHashTable<KeyT, Policy>::Probe(Key key) const {
  const int64_t home = Hash(key);
  // Locals keep the hot loop in registers.
  const Slot* slotArray = slots_.data();
  const int32_t capacity = capacity_;
  int64_t slot = home;
  for (int64_t examined = 0; examined < capacity; ++examined) {
    Key k = slotArray[slot].key;
    if (k == key || k == kEmpty) return slot;
    slot = Policy::NextSlot(slot, capacity);
  }
  return home;
}

template <class KeyT, class Policy>
typename TOpenHashTable<KeyT, Policy>::Value TOpenHashTable<KeyT, Policy>::Find(Key key) {
  if (Policy::kIgnoreNegativeKeys && key < 0) return 0;
  int64_t slot = Probe(key);
  cursor_ = slot;
  const Slot& s = At(slot);
  return s.key == key ? s.value : 0;
}

template <class KeyT, class Policy>
typename TOpenHashTable<KeyT, Policy>::Value TOpenHashTable<KeyT, Policy>::FindNext(Key key) {
  if (!CursorInTable()) return 0;
  const int64_t start = cursor_;
  for (int64_t slot = NextSlot(start); slot != start; slot = NextSlot(slot)) {
    const Slot& s = At(slot);
    if (s.key == kEmpty) {
      cursor_ = slot;
      return 0;
    }
    if (s.key == key) {
      cursor_ = slot;
      return s.value;
    }
  }
  return 0;
}

template <class KeyT, class Policy>
void TOpenHashTable<KeyT, Policy>::Put(Key key, Value value) {
  if (Policy::kIgnoreNegativeKeys && key < 0) return;
  int64_t slot = Probe(key);
  Slot& s = At(slot);
  if (s.key == key) {
    cursor_ = slot;
    s.value = value;
    return;
  }
  Insert(key, value);
}

template <class KeyT, class Policy>
template <bool kCount>
int64_t TOpenHashTable<KeyT, Policy>::Place(Key key, Value value) {
  const int64_t home = Hash(key);
  const Slot* slotArray = slots_.data();
  const int32_t capacity = capacity_;
  int64_t slot = home;
  // The caller keeps the count below the capacity, so a free slot exists.
  while (slotArray[slot].key >= 0) slot = Policy::NextSlot(slot, capacity);
  // The probe went one slot at a time, wrapping at most once.
  if constexpr (kCount) collisions_ += slot >= home ? slot - home : slot + capacity - home;
  if (At(slot).key == kDeleted) --deleted_;
  At(slot) = Slot{key, value};
  return slot;
}

template <class KeyT, class Policy>
typename TOpenHashTable<KeyT, Policy>::Value* TOpenHashTable<KeyT, Policy>::Insert(Key key, Value value) {
  if (key < 0) {
    if (Policy::kIgnoreNegativeKeys) return nullptr;
    throw EHashTableError("Keys must be positive");
  }
  const int64_t threshold = Threshold(capacity_);
  if (count_ + 1 >= threshold)
    Grow();
  else if (count_ + 1 + deleted_ >= threshold)
    Rebuild(capacity_);
  int64_t slot = Place<Policy::kCountInserts>(key, value);
  ++count_;
  if constexpr (Policy::kCountInserts) ++inserts_;
  cursor_ = slot;
  return &At(slot).value;
}

template <class KeyT, class Policy>
typename TOpenHashTable<KeyT, Policy>::Value TOpenHashTable<KeyT, Policy>::Remove(Key key) {
  int64_t slot = Probe(key);
  cursor_ = slot;
  return At(slot).key == key ? RemoveCurrent() : 0;
}

template <class KeyT, class Policy>
typename TOpenHashTable<KeyT, Policy>::Value TOpenHashTable<KeyT, Policy>::RemoveCurrent() {
  if (!CursorInTable()) return 0;
  Slot& s = At(cursor_);
  if (s.key < 0) return 0;
  Value v = s.value;
  s = Slot{kDeleted, 0};
  --count_;
  ++deleted_;
  return v;
}

template <class KeyT, class Policy>
void TOpenHashTable<KeyT, Policy>::Clear() {
  std::fill(slots_.begin(), slots_.end(), Slot{kEmpty, 0});
  count_ = 0;
  deleted_ = 0;
  cursor_ = -1;
}

template <class KeyT, class Policy>
typename TOpenHashTable<KeyT, Policy>::Value TOpenHashTable<KeyT, Policy>::Current() const {
  if (!CursorInTable()) return 0;
  const Slot& s = At(cursor_);
  return s.key >= 0 ? s.value : 0;
}

template <class KeyT, class Policy>
typename TOpenHashTable<KeyT, Policy>::Value TOpenHashTable<KeyT, Policy>::Next() {
  for (int64_t slot = cursor_ < 0 ? 0 : cursor_ + 1; slot < capacity_; ++slot) {
    if (At(slot).key >= 0) {
      cursor_ = slot;
      return At(slot).value;
    }
  }
  cursor_ = capacity_;
  return 0;
}

template <class KeyT, class Policy>
void TOpenHashTable<KeyT, Policy>::SetCapacity(int32_t n) {
  const int64_t slotArray = Policy::RoundCapacity(n);
  if (count_ >= Threshold(slotArray) || slotArray > Policy::kMaxCapacity) throw EHashTableError("Invalid capacity");
  if (slotArray != capacity_) Rebuild(static_cast<int32_t>(slotArray));
}

template <class KeyT, class Policy>
void TOpenHashTable<KeyT, Policy>::Rebuild(int32_t n) {
  std::vector<Slot> old(static_cast<size_t>(n), Slot{kEmpty, 0});
  old.swap(slots_);
  capacity_ = n;
  deleted_ = 0;
  cursor_ = -1;
  Index moved = 0;
  for (const Slot& s : old) {
    if (moved == count_) break;
    if (s.key < 0) continue;
    // Moves are not inserts: their collisions are not counted.
    Place<false>(s.key, s.value);
    ++moved;
  }
}
