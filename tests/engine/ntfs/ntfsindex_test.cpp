// Folder index structures on hand-made bytes: the index root value, INDX
// block headers and the entry walk with its bounds.
#include "engine/ntfs/ntfsindex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ntfsrecordbuilder.h"

using namespace ntfstest;

namespace {


// Entries a.txt, b (with a sub-node at VCN 4) and the last entry (with a
// sub-node at VCN 8), one after the other.
std::vector<uint8_t> ThreeEntries() {
  std::vector<uint8_t> area;
  // The first reference carries sequence number 1 in its top 16 bits and record number 0x40 below
  // them. The last entry's VCN has its upper bits set as well, and the tests expect plain 8 back,
  // so those bits must not reach SubNodeVcn.
  for (const auto& e : {IndexEntry(0x0001000000000040ull, FileNameValue(u"a.txt", nsWin32), 0),
                        IndexEntry(0x41, FileNameValue(u"b", nsWin32AndDOS), kIndexEntryHasSubNode, 4),
                        IndexEntry(0, {}, kIndexEntryLast | kIndexEntryHasSubNode, 0x7FFF000000000008ll)})
    area.insert(area.end(), e.begin(), e.end());
  return area;
}

// What a walk showed of one entry. A subNode of -1 means that the entry has no sub-node.
struct Seen {
  std::u16string name;  // "-" for an entry without key
  int64_t subNode;
  bool last;
  bool operator==(const Seen&) const = default;
};
// Narrows each UTF-16 unit to one char, which is enough for the ASCII names used here.
void PrintTo(const Seen& s, std::ostream* os) {
  *os << "{" << std::string(s.name.begin(), s.name.end()) << ", " << s.subNode << ", " << s.last << "}";
}

// The visitor always returns true, so only the walk itself can end the run. What it returned goes
// to result when the caller asks for it.
std::vector<Seen> WalkEntries(const std::vector<uint8_t>& buffer, size_t first, size_t end, bool* result = nullptr) {
  std::vector<Seen> seen;
  const bool r = ForEachIndexEntry(View(buffer), first, end, [&](const TNTFSIndexEntry& e) {
    seen.push_back({e.HasKey ? e.Key.Name : u"-", e.SubNodeVcn, e.IsLast()});
    return true;
  });
  if (result) *result = r;
  return seen;
}

TEST(NtfsIndexEntryTest, WalksToTheLastEntry) {
  std::vector<uint8_t> area = ThreeEntries();
  // Taken before the stale entry is appended, so the second walk below ends exactly behind the
  // last entry.
  const size_t used = area.size();
  // Entries behind the last one are never handed on.
  const auto extra = IndexEntry(0x42, FileNameValue(u"stale", nsWin32), 0);
  area.insert(area.end(), extra.begin(), extra.end());
  bool result = false;
  const std::vector<Seen> expected = {{u"a.txt", -1, false}, {u"b", 4, false}, {u"-", 8, true}};
  EXPECT_EQ(WalkEntries(area, 0, area.size(), &result), expected);
  EXPECT_TRUE(result);
  EXPECT_EQ(WalkEntries(area, 0, used), expected);
}

TEST(NtfsIndexEntryTest, KeyFieldsAndStop) {
  const std::vector<uint8_t> area = ThreeEntries();
  int calls = 0;
  const bool result = ForEachIndexEntry(View(area), 0, area.size(), [&](const TNTFSIndexEntry& e) {
    ++calls;
    EXPECT_EQ(MFTRecordNumber(e.Reference), 0x40u);
    EXPECT_EQ(e.Key.ParentReference, 5u);
    EXPECT_FALSE(e.HasSubNode());
    // Returning false stops the walk at once and becomes its result: one call, although three
    // entries are there.
    return false;
  });
  EXPECT_FALSE(result);
  EXPECT_EQ(calls, 1);
}

TEST(NtfsIndexEntryTest, DamagedEntries) {
  // Each case damages the second entry (at offset second); seen lists what
  // the walk hands on.
  struct Case {
    const char* what;
    // Offset inside the entry: 8 is the entry's length, 10 the length of its key.
    size_t field;
    uint16_t value;
    std::vector<Seen> seen;
  };
  const std::vector<Seen> firstOnly = {{u"a.txt", -1, false}};
  // The entry header takes 16 bytes, so lengths 0 and 8 are too small, and 16 leaves no room for
  // the VCN that the sub-node flag promises. A key of 76 ends at 16 + 76 = 92, inside the last 8
  // bytes, where the VCN lies. A key of 40 cannot hold the 66 bytes before a file name, yet the
  // entry's bounds are sound, so the walk goes on without a key.
  const Case cases[] = {
      {"length 0", 8, 0, firstOnly},
      {"length below the header", 8, 8, firstOnly},
      {"length past the area", 8, 0x1000, firstOnly},
      {"key longer than the entry", 10, 0x200, firstOnly},
      {"key over the sub-node field", 10, 76, firstOnly},
      {"short key is handed on without key", 10, 40, {{u"a.txt", -1, false}, {u"-", 4, false}, {u"-", 8, true}}},
      {"sub-node flag on a too short entry", 8, 16, firstOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> area = ThreeEntries();
    // The first entry starts at 0, so its length is also the offset of the second.
    const size_t second = GetLE16(area.data() + 8);
    Put16(area, second + c.field, c.value);
    EXPECT_EQ(WalkEntries(area, 0, area.size()), c.seen);
  }
}

TEST(NtfsIndexEntryTest, AreaBounds) {
  std::vector<uint8_t> area = ThreeEntries();
  const size_t firstLength = GetLE16(area.data() + 8);
  // No last entry: the walk ends at the area's end.
  EXPECT_EQ(WalkEntries(area, 0, firstLength), (std::vector<Seen>{{u"a.txt", -1, false}}));
  // An end past the buffer is the buffer's end; a start past the end is
  // an empty area.
  EXPECT_EQ(WalkEntries(area, 0, area.size() + 4096).size(), 3u);
  EXPECT_TRUE(WalkEntries(area, area.size() + 8, area.size() + 64).empty());
  EXPECT_TRUE(WalkEntries(area, 40, 20).empty());
  // The entry header cut by the area's end.
  EXPECT_TRUE(WalkEntries(area, 0, 15).empty());
}

// Builds 16 bytes of root fields, a 16-byte index header and the three entries. firstOffset and
// length count from the index header at 16, not from the start of the value.
std::vector<uint8_t> RootValue(uint32_t firstOffset, uint32_t length, uint8_t flags) {
  std::vector<uint8_t> v(32, 0);
  Put32(v, 0, 0x30);
  Put32(v, 4, 1);
  Put32(v, 8, 4096);
  v[12] = 1;
  Put32(v, 16, firstOffset);
  Put32(v, 20, length);
  Put32(v, 24, length);
  v[28] = flags;
  const auto entries = ThreeEntries();
  v.insert(v.end(), entries.begin(), entries.end());
  return v;
}

TEST(NtfsIndexRootTest, EntryAreaInsideTheValue) {
  const auto entries = ThreeEntries();
  const auto value = RootValue(16, static_cast<uint32_t>(16 + entries.size()), 1);
  auto root = ParseIndexRoot(View(value));
  ASSERT_TRUE(root);
  EXPECT_EQ(root->IndexBlockSize, 4096u);
  EXPECT_EQ(root->ClustersPerIndexBlock, 1);
  EXPECT_TRUE(root->LargeIndex);
  // 16 for the header's place plus the stored offset 16.
  EXPECT_EQ(root->FirstEntry, 32u);
  EXPECT_EQ(root->EntriesEnd, value.size());
  EXPECT_EQ(WalkEntries(value, root->FirstEntry, root->EntriesEnd).size(), 3u);
  EXPECT_FALSE(ParseIndexRoot(View(RootValue(16, 16 + static_cast<uint32_t>(entries.size()), 0)))->LargeIndex);

  struct Case {
    const char* what;
    uint32_t first;
    uint32_t length;
  };
  // The last case adds up to small numbers in 32 bits: 16 + 0xFFFFFFF0 gives 0 and 16 + 0xFFFFFFF8
  // gives 8. The bounds must therefore be checked without wrapping.
  const Case bad[] = {
      {"entries past the value", 16, 0x1000},
      {"first entry inside the header", 8, 64},
      {"first entry after the end", 48, 32},
      {"offsets wrap", 0xFFFFFFF0u, 0xFFFFFFF8u},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ParseIndexRoot(View(RootValue(c.first, c.length, 1))));
  }
  // One byte short of the two headers, which take 32.
  EXPECT_FALSE(ParseIndexRoot(View(value).first(31)));
}

TEST(NtfsIndexBlockTest, HeaderAndEntryArea) {
  std::vector<uint8_t> block(4096, 0);
  std::memcpy(block.data(), "INDX", 4);
  Put64(block, 16, 12);
  // The index header of a block lies at 24 and its offsets count from there: 24 + 40 = 64 and 24 +
  // 240 = 264.
  Put32(block, 24, 40);
  Put32(block, 28, 40 + 200);
  auto parsed = ParseIndexBlock(View(block));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->Vcn, 12);
  EXPECT_EQ(parsed->FirstEntry, 64u);
  EXPECT_EQ(parsed->EntriesEnd, 264u);

  // Now the end would be 24 + 4096, 24 bytes past the block. With 4096 - 24 it falls exactly on
  // the block's end, which is still accepted.
  Put32(block, 28, 4096);
  EXPECT_FALSE(ParseIndexBlock(View(block)));
  Put32(block, 28, 4096 - 24);
  EXPECT_TRUE(ParseIndexBlock(View(block)));
  block[0] = 'X';
  EXPECT_FALSE(ParseIndexBlock(View(block)));
  EXPECT_FALSE(ParseIndexBlock(View(block).first(39)));
}

}  // namespace
