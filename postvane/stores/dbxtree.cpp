/*
 * Flattens a tree of fixed-size nodes into one array by a recursive in-order walk. The constructor
 * sizes the array from the expected count, then starts the walk at the root. A fault throws out of
 * the constructor, so a finished object holds exactly that many values.
 */
#include "postvane/stores/dbxtree.h"

#include <new>
#include <unordered_set>

#include "postvane/stores/dbxbytes.h"
#include "postvane/stores/dbxexception.h"

// State of one walk over the nodes: the nodes read so far, so that no node is
// read twice.
struct DbxTree::Walk {
  ByteSource& stream;
  std::unordered_set<uint32_t> visited;
};

DbxTree::DbxTree(ByteSource& stream, uint32_t root, uint32_t count) : root_(root), capacity_(count) {
  if (count > stream.Size() / kMinRecordSize) throw DbxException("Error allocating memory !");
  try {
    values_.assign(count, 0);
  } catch (const std::bad_alloc&) {
    throw DbxException("Error allocating memory !");
  }
  Walk walk{stream, {}};
  readValues(walk, 0, root, 0, count, 0);
}

uint32_t DbxTree::GetValue(uint32_t index) const {
  if (index >= capacity_) throw DbxException("Wrong index !");
  return values_[index];
}

// Visits the first child, then each entry's value followed by that entry's child. With start 0 and
// 3 values in the first child, the first entry's value lands in slot 3 and its own child starts at
// 4.
void DbxTree::readValues(Walk& walk, uint32_t parent, uint32_t node, uint64_t start, uint64_t count, int depth) {
  if (start + count > capacity_) throw DbxException("To many values to read !");
  if (depth > kMaxDepth) throw DbxException("Tree too deep !");
  if (!walk.visited.insert(node).second) throw DbxException("Node read twice !");

  uint8_t raw[kNodeSize];
  walk.stream.Seek(node);
  if (!walk.stream.ReadExact(raw, sizeof raw)) throw DbxException("Error reading node from input stream !");
  if (DbxU32(raw) != node) throw DbxException("Wrong object marker !");
  if (DbxU32(raw + 0x0C) != parent) throw DbxException("Wrong parent !");
  const uint32_t entries = raw[0x11];
  // With 51 entries the last one ends at 24 + 12 * 51 = 636 bytes, the size of raw; more would
  // read past it.
  if (entries > kMaxEntries) throw DbxException("Wrong value for entries !");

  uint64_t found = 0;
  if (uint32_t child = DbxU32(raw + 0x08); child != 0) {
    const uint32_t number = DbxU32(raw + 0x14);
    readValues(walk, node, child, start, number, depth + 1);
    found += number;
  }
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* entry = raw + 0x18 + 12 * i;
    if (uint32_t value = DbxU32(entry); value != 0) {
      ++found;
      if (start + found > capacity_) throw DbxException("To many values !");
      values_[start + found - 1] = value;
    }
    if (uint32_t child = DbxU32(entry + 4); child != 0) {
      const uint32_t number = DbxU32(entry + 8);
      readValues(walk, node, child, start + found, number, depth + 1);
      found += number;
    }
  }
  // The caller adds the child's stated number to its own total; this check is what makes that
  // number true.
  if (found != count) throw DbxException("Wrong number of values found!");
}
