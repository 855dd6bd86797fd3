// The index tree of an Outlook Express store: reads every node below the root
// and lists the offsets of the message records in index order.
#pragma once

#include <cstdint>
#include <vector>

#include "postvane/stores/bytesource.h"

class DbxTree {
 public:
  static constexpr uint32_t kNodeSize = 0x27C;
  static constexpr uint32_t kMaxEntries = 51;
  // Deepest nesting of nodes accepted below the root.
  static constexpr int kMaxDepth = 64;
  // Smallest object a tree value can point at (a record header); bounds the
  // number of values a source can hold.
  static constexpr uint32_t kMinRecordSize = 12;

  // Reads the tree at root that must hold exactly count values. Throws
  // DbxException: "Error allocating memory !" when count is more than the
  // source can hold; for a fault of a node "Error reading node from input
  // stream !", "Wrong object marker !", "Wrong parent !", "Wrong value for
  // entries !"; for values that do not add up "To many values to read !",
  // "To many values !", "Wrong number of values found!"; "Node read twice !"
  // when the nodes form a loop or share a child, "Tree too deep !" below
  // kMaxDepth levels.
  DbxTree(ByteSource& stream, uint32_t root, uint32_t count);

  // The index-th value (offset of a message record); throws DbxException
  // "Wrong index !" when index is not below the capacity.
  uint32_t GetValue(uint32_t index) const;
  uint32_t GetCapacity() const { return capacity_; }
  uint32_t GetRoot() const { return root_; }

 private:
  struct Walk;
  void readValues(Walk& walk, uint32_t parent, uint32_t node, uint64_t start, uint64_t count, int depth);

  uint32_t root_;
  uint32_t capacity_;
  std::vector<uint32_t> values_;
};
