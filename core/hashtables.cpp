#include "core/hashtables.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kInitialCapacity = 256;
constexpr int32_t kMaxCapacity = 0x3FFFFFF;

}  // namespace

THashTable::THashTable() : slots_(kInitialCapacity, Slot{kEmpty, 0}) {}

int32_t THashTable::Hash(Key key) const {
  if (key < 0) throw EHashTableError("Keys must be positive");
  // floor(frac(key * multiplier) * capacity) in extended precision; both
  // truncations go toward zero, and the operands are non-negative.
  long double product = static_cast<long double>(key) * static_cast<long double>(multiplier_);
  long double frac = product - std::truncl(product);
  return static_cast<int32_t>(frac * static_cast<long double>(capacity_));
}

int32_t THashTable::Probe(Key key) const {
  int32_t home = Hash(key);
  int32_t slot = home;
  for (int32_t examined = 0; examined < capacity_; ++examined) {
    Key k = slots_[static_cast<size_t>(slot)].key;
    if (k == key || k == kEmpty) return slot;
    slot = NextSlot(slot);
  }
  return home;
}

THashTable::Value THashTable::Find(Key key) {
  int32_t slot = Probe(key);
  cursor_ = slot;
  const Slot& s = slots_[static_cast<size_t>(slot)];
  return s.key == key ? s.value : 0;
}

THashTable::Value THashTable::FindNext(Key key) {
  if (cursor_ < 0 || cursor_ >= capacity_) return 0;
  int32_t start = static_cast<int32_t>(cursor_);
  for (int32_t slot = NextSlot(start); slot != start; slot = NextSlot(slot)) {
    const Slot& s = slots_[static_cast<size_t>(slot)];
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

void THashTable::Put(Key key, Value value) {
  int32_t slot = Probe(key);
  Slot& s = slots_[static_cast<size_t>(slot)];
  if (s.key == key) {
    cursor_ = slot;
    s.value = value;
    return;
  }
  Insert(key, value);
}

int32_t THashTable::Place(Key key, Value value) {
  int32_t slot = Hash(key);
  // The caller keeps the count below the capacity, so a free slot exists.
  while (slots_[static_cast<size_t>(slot)].key >= 0) slot = NextSlot(slot);
  if (slots_[static_cast<size_t>(slot)].key == kDeleted) --deleted_;
  slots_[static_cast<size_t>(slot)] = Slot{key, value};
  return slot;
}

THashTable::Value* THashTable::Insert(Key key, Value value) {
  if (key < 0) throw EHashTableError("Keys must be positive");
  long threshold = std::lround(capacity_ * loadFactor_);
  if (count_ + 1 >= threshold)
    Grow();
  else if (count_ + 1 + deleted_ >= threshold)
    Rebuild(capacity_);
  int32_t slot = Place(key, value);
  ++count_;
  cursor_ = slot;
  return &slots_[static_cast<size_t>(slot)].value;
}

THashTable::Value THashTable::Remove(Key key) {
  int32_t slot = Probe(key);
  cursor_ = slot;
  Slot& s = slots_[static_cast<size_t>(slot)];
  if (s.key != key) return 0;
  Value v = s.value;
  s = Slot{kDeleted, 0};
  --count_;
  ++deleted_;
  return v;
}

void THashTable::Clear() {
  std::fill(slots_.begin(), slots_.end(), Slot{kEmpty, 0});
  count_ = 0;
  deleted_ = 0;
  cursor_ = -1;
}

THashTable::Value THashTable::Current() const {
  if (cursor_ < 0 || cursor_ >= capacity_) return 0;
  const Slot& s = slots_[static_cast<size_t>(cursor_)];
  return s.key >= 0 ? s.value : 0;
}

THashTable::Value THashTable::First() {
  cursor_ = -1;
  return Next();
}

THashTable::Value THashTable::Next() {
  int64_t slot = cursor_ < 0 ? 0 : cursor_ + 1;
  for (; slot < capacity_; ++slot) {
    if (slots_[static_cast<size_t>(slot)].key >= 0) {
      cursor_ = slot;
      return slots_[static_cast<size_t>(slot)].value;
    }
  }
  cursor_ = capacity_;
  return 0;
}

void THashTable::Grow() { SetCapacity(capacity_ * 2); }

void THashTable::SetCapacity(int32_t n) {
  if (count_ >= std::lround(n * loadFactor_) || n > kMaxCapacity) throw EHashTableError("Invalid capacity");
  if (n != capacity_) Rebuild(n);
}

void THashTable::Rebuild(int32_t n) {
  std::vector<Slot> old(static_cast<size_t>(n), Slot{kEmpty, 0});
  old.swap(slots_);
  capacity_ = n;
  deleted_ = 0;
  cursor_ = -1;
  int32_t moved = 0;
  for (const Slot& s : old) {
    if (moved == count_) break;
    if (s.key < 0) continue;
    Place(s.key, s.value);
    ++moved;
  }
}

TStringTable::~TStringTable() { TStringTable::Clear(); }

TStringTable::Key TStringTable::StringHash(const std::string& text) {
  uint32_t h = 0;
  for (unsigned char b : text) h = h * 131u + b;
  if (h == 0x80000000u) throw EHashTableError("Keys must be positive");
  // The absolute value of h read as a signed 32-bit number.
  uint32_t magnitude = (h & 0x80000000u) ? 0u - h : h;
  return static_cast<Key>(magnitude);
}

TStringTable::Value* TStringTable::Add(const std::string& text, Value value) {
  Key key = StringHash(text);
  nodes_.push_back(TStringNode{text, value});
  TStringNode* node = &nodes_.back();
  try {
    Insert(key, reinterpret_cast<Value>(node));
  } catch (...) {
    nodes_.pop_back();
    throw;
  }
  return &node->value;
}

bool TStringTable::FindNode(const std::string& text, TStringNode*& node) {
  node = nullptr;
  Key key = StringHash(text);
  // A node with another text under the same key: go on probing for the key,
  // at most once around the table.
  Value v = Find(key);
  const int64_t first = CursorSlot();
  while (v != 0) {
    auto* candidate = reinterpret_cast<TStringNode*>(v);
    if (candidate->key == text) {
      node = candidate;
      return true;
    }
    v = FindNext(key);
    if (CursorSlot() == first) break;
  }
  return false;
}

TStringTable::Value TStringTable::Get(const std::string& text) {
  TStringNode* node = nullptr;
  return FindNode(text, node) ? node->value : 0;
}

TStringTable::Value TStringTable::NodeValue(Value slotValue) {
  return slotValue ? reinterpret_cast<const TStringNode*>(slotValue)->value : 0;
}

TStringTable::Value TStringTable::FirstValue() { return NodeValue(First()); }

TStringTable::Value TStringTable::NextValue() { return NodeValue(Next()); }

std::string TStringTable::CurrentKey() const {
  Value v = Current();
  return v ? reinterpret_cast<const TStringNode*>(v)->key : std::string();
}

void TStringTable::Clear() {
  THashTable::Clear();
  nodes_.clear();
}
