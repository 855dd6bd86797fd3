/*
 * Turns the raw bytes of one folder index node into decoded entries. The two header parsers check
 * a node's header and give back the bounds of its entries as offsets into the same buffer, which a
 * caller then passes with that buffer to the entry walk. The walk tests each entry's lengths
 * against what is left of the area before it reads further, and has ParseFileName decode the key.
 */
#include "engine/ntfs/ntfsindex.h"

#include <algorithm>

namespace {

constexpr size_t kEntryHeader = 16;
constexpr size_t kSubNodeField = 8;
constexpr size_t kRootHeader = 16;   // index header within the index root value
constexpr size_t kBlockHeader = 24;  // index header within an INDX block
constexpr size_t kIndexHeaderSize = 16;
constexpr uint64_t kSubNodeVcnMask = 0xFFFFFFFFFFFFull;  // the low 48 bits hold the VCN

// The entry area of an index header at headerOffset in a buffer of size
// bytes: [headerOffset + first, headerOffset + length), tested to lie
// behind the header and inside the buffer.
bool EntryArea(const uint8_t* header, size_t headerOffset, size_t size, size_t& first, size_t& end) {
  // Both header fields count from the header itself, so headerOffset is added: fields of 16 and
  // 200 in an index root give 32 and 216. The sums are 64-bit so that a huge field cannot wrap
  // round and pass the tests below.
  const uint64_t firstAt = headerOffset + static_cast<uint64_t>(GetLE32(header));
  const uint64_t endAt = headerOffset + static_cast<uint64_t>(GetLE32(header + 4));
  if (firstAt < headerOffset + kIndexHeaderSize || firstAt > endAt || endAt > size) return false;
  first = static_cast<size_t>(firstAt);
  end = static_cast<size_t>(endAt);
  return true;
}

}  // namespace

std::optional<TNTFSIndexRoot> ParseIndexRoot(std::span<const uint8_t> value) {
  if (value.size() < kRootHeader + kIndexHeaderSize) return std::nullopt;
  const uint8_t* p = value.data();
  TNTFSIndexRoot root;
  root.IndexBlockSize = GetLE32(p + 8);
  root.ClustersPerIndexBlock = p[12];
  root.LargeIndex = (p[kRootHeader + 12] & 0x01) != 0;
  if (!EntryArea(p + kRootHeader, kRootHeader, value.size(), root.FirstEntry, root.EntriesEnd)) return std::nullopt;
  return root;
}

std::optional<TNTFSIndexBlock> ParseIndexBlock(std::span<const uint8_t> block) {
  if (block.size() < kBlockHeader + kIndexHeaderSize) return std::nullopt;
  const uint8_t* p = block.data();
  if (p[0] != 'I' || p[1] != 'N' || p[2] != 'D' || p[3] != 'X') return std::nullopt;
  TNTFSIndexBlock b;
  b.Vcn = static_cast<int64_t>(GetLE64(p + 16));
  if (!EntryArea(p + kBlockHeader, kBlockHeader, block.size(), b.FirstEntry, b.EntriesEnd)) return std::nullopt;
  return b;
}

bool ForEachIndexEntry(std::span<const uint8_t> buffer, size_t first, size_t end,
                       const std::function<bool(const TNTFSIndexEntry&)>& onEntry) {
  end = std::min(end, buffer.size());
  if (first >= end) return true;
  size_t pos = first;
  // The step bound follows from the smallest entry: an area of 100 bytes allows 6 steps.
  for (size_t steps = (end - first) / kEntryHeader; steps > 0; --steps) {
    if (end - pos < kEntryHeader) break;
    const uint8_t* e = buffer.data() + pos;
    const size_t length = GetLE16(e + 8);
    const size_t keyLength = GetLE16(e + 10);
    TNTFSIndexEntry entry;
    entry.Reference = GetLE64(e);
    entry.Flags = GetLE16(e + 12);
    const bool hasSubNode = (entry.Flags & kIndexEntryHasSubNode) != 0;
    // The sub-node number takes the entry's last 8 bytes, behind the key. An entry of 104 bytes
    // leaves 80 for the key with a sub-node and 88 without.
    const size_t keyRoom = kEntryHeader + (hasSubNode ? kSubNodeField : 0);
    if (length < keyRoom || length > end - pos || keyLength > length - keyRoom) break;
    // The mask also keeps the number from being negative, which HasSubNode would take for no
    // sub-node.
    if (hasSubNode) entry.SubNodeVcn = static_cast<int64_t>(GetLE64(e + length - kSubNodeField) & kSubNodeVcnMask);
    if (!entry.IsLast()) {
      if (auto key = ParseFileName(buffer.subspan(pos + kEntryHeader, keyLength))) {
        entry.HasKey = true;
        entry.Key = std::move(*key);
      }
    }
    if (!onEntry(entry)) return false;
    if (entry.IsLast()) break;
    pos += length;
  }
  return true;
}
