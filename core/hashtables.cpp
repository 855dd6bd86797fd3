/*
 * Files texts in an integer-keyed hash table: a slot's value is a TStringNode pointer cast to an
 * integer, and the node holds the text and the caller's value. Add relies on the deque not moving
 * its elements on push_back, so both the slots' pointers and the addresses it returns hold until
 * Clear.
 */
#include "core/hashtables.h"

TStringTable::~TStringTable() { TStringTable::Clear(); }

TStringTable::Key TStringTable::StringHash(const std::string& text) {
  uint32_t h = 0;
  // "AB" gives 65 * 131 + 66 = 8581.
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
    // Without this, nodes_ would keep a node that no slot points to.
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
    // Equal keys do not prove equal texts, so the text itself decides.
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
  // The slots go first, since they point into nodes_.
  THashTable::Clear();
  nodes_.clear();
}
