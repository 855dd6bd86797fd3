// Folder index structures: the index root value and INDX blocks, and the
// walk over the entries of one node. Pure parsing over byte buffers; every
// entry is tested to lie inside its buffer, with key and sub-node sizes that
// agree with the entry's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "engine/ntfs/ntfslayout.h"

// Index entry flags.
constexpr uint16_t kIndexEntryHasSubNode = 0x01;
constexpr uint16_t kIndexEntryLast = 0x02;

// The index root value's fields used.
struct TNTFSIndexRoot {
  uint32_t IndexBlockSize = 0;
  uint8_t ClustersPerIndexBlock = 0;
  bool LargeIndex = false;  // the folder has an index allocation
  size_t FirstEntry = 0;    // offset of the first entry within the value
  size_t EntriesEnd = 0;    // end of the entries within the value
};
// nullopt when the value is shorter than 32 bytes or its entry area lies
// outside it.
std::optional<TNTFSIndexRoot> ParseIndexRoot(std::span<const uint8_t> value);

// The entry area of an INDX block (already fixed up): offsets within the
// block. nullopt without the "INDX" signature or when the index header or
// its entry area lies outside the block.
struct TNTFSIndexBlock {
  int64_t Vcn = 0;
  size_t FirstEntry = 0;
  size_t EntriesEnd = 0;
};
std::optional<TNTFSIndexBlock> ParseIndexBlock(std::span<const uint8_t> block);

// One index entry as the walk hands it on.
struct TNTFSIndexEntry {
  uint64_t Reference = 0;
  uint16_t Flags = 0;
  bool HasKey = false;  // false for the last entry of a node
  TNTFSFileName Key;
  int64_t SubNodeVcn = -1;  // -1 without a sub-node
  bool HasSubNode() const { return SubNodeVcn >= 0; }
  bool IsLast() const { return (Flags & kIndexEntryLast) != 0; }
};

// Calls onEntry for each entry of one node, bytes [first, end) of buffer, in
// order, ending after the entry with the last-entry flag (which is handed on
// too, for its sub-node), at an entry that does not lie inside the area, or
// when onEntry returns false. An entry whose key is not a valid file-name
// value is handed on without key. Returns false when onEntry stopped the
// walk, true otherwise.
bool ForEachIndexEntry(std::span<const uint8_t> buffer, size_t first, size_t end,
                       const std::function<bool(const TNTFSIndexEntry&)>& onEntry);
