/*
 * Stores key and value pairs in one array of slots, where a fractional-multiplication hash picks
 * the home slot and linear probing finds the next one. A removed entry leaves a kDeleted mark,
 * because an empty slot would end the probe for entries placed beyond it. Insert counts live
 * entries and marks against the load threshold and grows or rebuilds the array before placing. The
 * cursor set by lookups, inserts and walks is what Current, RemoveCurrent and Next work from.
 */
#include "core/hashtables64.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr int32_t kInitialCapacity = 256;
constexpr int32_t kMaxCapacity = 0x7FFFFFF;

}  // namespace

THashTable64::THashTable64() : slots_(kInitialCapacity, Slot{kEmpty, 0}) {}

int64_t THashTable64::Hash(Key key) const {
  if (key < 0) throw EHashTableError("Keys must be positive");
  // floor(frac(key * multiplier) * capacity) in extended precision; both
  // truncations go toward zero, and the operands are non-negative.
  long double product = static_cast<long double>(key) * static_cast<long double>(multiplier_);
  // If the multiplier were 0.618, key 3 would give 1.854, fraction 0.854, and with 256 slots
  // 218.6, so slot 218.
  long double frac = product - std::truncl(product);
  return static_cast<int64_t>(frac * static_cast<long double>(capacity_));
}

int64_t THashTable64::Probe(Key key) const {
  int64_t home = Hash(key);
  int64_t slot = home;
  for (int64_t examined = 0; examined < capacity_; ++examined) {
    Key k = slots_[static_cast<size_t>(slot)].key;
    // Deleted marks are passed over, since the key may lie behind them.
    if (k == key || k == kEmpty) return slot;
    slot = NextSlot(slot);
  }
  // A full round met neither the key nor an empty slot. Callers therefore have to compare the
  // slot's key before they use it.
  return home;
}

THashTable64::Value THashTable64::Find(Key key) {
  if (key < 0) return 0;
  int64_t slot = Probe(key);
  cursor_ = slot;
  const Slot& s = slots_[static_cast<size_t>(slot)];
  return s.key == key ? s.value : 0;
}

void THashTable64::Put(Key key, Value value) {
  if (key < 0) return;
  int64_t slot = Probe(key);
  Slot& s = slots_[static_cast<size_t>(slot)];
  if (s.key == key) {
    cursor_ = slot;
    s.value = value;
    return;
  }
  Insert(key, value);
}

int64_t THashTable64::Place(Key key, Value value, int64_t* passed) {
  int64_t slot = Hash(key);
  // The caller keeps the count below the capacity, so a free slot exists.
  while (slots_[static_cast<size_t>(slot)].key >= 0) {
    slot = NextSlot(slot);
    ++*passed;
  }
  // A reused mark is no longer a mark, so the count that triggers rebuilding must drop.
  if (slots_[static_cast<size_t>(slot)].key == kDeleted) --deleted_;
  slots_[static_cast<size_t>(slot)] = Slot{key, value};
  return slot;
}

// Does not look for the key first, so a second Insert of a key adds a second entry; Put is the one
// that overwrites. The returned address holds only until the next rebuild moves the entries.
THashTable64::Value* THashTable64::Insert(Key key, Value value) {
  if (key < 0) return nullptr;
  long long threshold = std::llround(capacity_ * loadFactor_);
  // With 256 slots and a load factor of 0.75 the threshold would be 192: 191 live entries make the
  // table grow, while 100 live and 91 deleted ones only rebuild it at the same size, which drops
  // the marks.
  if (count_ + 1 >= threshold)
    Grow();
  else if (count_ + 1 + deleted_ >= threshold)
    Rebuild(capacity_);
  ++count_;
  int64_t slot = Place(key, value, &collisions_);
  ++inserts_;
  cursor_ = slot;
  return &slots_[static_cast<size_t>(slot)].value;
}

THashTable64::Value THashTable64::Remove(Key key) {
  // Unlike Find, this does not filter negative keys, so Hash raises for them.
  int64_t slot = Probe(key);
  cursor_ = slot;
  return slots_[static_cast<size_t>(slot)].key == key ? RemoveCurrent() : 0;
}

THashTable64::Value THashTable64::RemoveCurrent() {
  if (cursor_ < 0 || cursor_ >= capacity_) return 0;
  Slot& s = slots_[static_cast<size_t>(cursor_)];
  if (s.key < 0) return 0;
  Value v = s.value;
  // The cursor stays on the slot, so a walk can remove the current entry and go on with Next.
  s = Slot{kDeleted, 0};
  --count_;
  ++deleted_;
  return v;
}

void THashTable64::Clear() {
  std::fill(slots_.begin(), slots_.end(), Slot{kEmpty, 0});
  count_ = 0;
  deleted_ = 0;
  cursor_ = -1;
}

THashTable64::Value THashTable64::Current() const {
  if (cursor_ < 0 || cursor_ >= capacity_) return 0;
  const Slot& s = slots_[static_cast<size_t>(cursor_)];
  return s.key >= 0 ? s.value : 0;
}

THashTable64::Value THashTable64::First() {
  cursor_ = -1;
  return Next();
}

THashTable64::Value THashTable64::Next() {
  int64_t slot = cursor_ < 0 ? 0 : cursor_ + 1;
  for (; slot < capacity_; ++slot) {
    if (slots_[static_cast<size_t>(slot)].key >= 0) {
      cursor_ = slot;
      return slots_[static_cast<size_t>(slot)].value;
    }
  }
  // Parked past the last slot, so further calls keep returning 0 until First. A stored value of 0
  // looks the same as the end.
  cursor_ = capacity_;
  return 0;
}

void THashTable64::Grow() { SetCapacity(capacity_ * 2); }

void THashTable64::SetCapacity(int32_t n) {
  // The probe wraps with a mask, so only powers of two will do.
  int64_t slots = n > 0 ? static_cast<int64_t>(std::bit_ceil(static_cast<uint32_t>(n))) : n;
  // A capacity of 0 fails the first test even when the table is empty. The largest power of two
  // within the limit is 0x4000000, so growing beyond that raises, before anything has changed.
  if (count_ >= std::llround(static_cast<double>(slots) * loadFactor_) || slots > kMaxCapacity)
    throw EHashTableError("Invalid capacity");
  if (slots != capacity_) Rebuild(static_cast<int32_t>(slots));
}

void THashTable64::Rebuild(int32_t n) {
  // Allocating before the swap leaves the table intact if memory runs out.
  std::vector<Slot> old(static_cast<size_t>(n), Slot{kEmpty, 0});
  old.swap(slots_);
  capacity_ = n;
  deleted_ = 0;
  cursor_ = -1;
  int64_t moved = 0;
  // Collisions met while moving entries go into this local, so collisions_ counts only those of
  // inserts.
  int64_t passed = 0;
  for (const Slot& s : old) {
    if (moved == count_) break;
    if (s.key < 0) continue;
    Place(s.key, s.value, &passed);
    ++moved;
  }
}
