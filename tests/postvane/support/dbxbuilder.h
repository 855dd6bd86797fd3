// Builds Outlook Express stores (".DBX") byte by byte for the tests and the
// fuzz seeds: the file header with its signature, message records with values
// in their entries or in their data area, chains of text blocks and index
// trees of any depth. The low-level writers let a test break any field.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace dbxtest {

constexpr uint32_t kHeaderSize = 0x24BC;
constexpr uint32_t kNodeSize = 0x27C;
constexpr uint32_t kMaxNodeEntries = 51;
constexpr uint32_t kBlockBody = 0x200;
constexpr uint32_t kBlockHeader = 0x10;
constexpr uint32_t kRecordHeader = 0x0C;

// Header fields.
constexpr uint32_t kFileSizeField = 0x7C;
constexpr uint32_t kCountField = 0xC4;
constexpr uint32_t kRootField = 0xE4;

// Ids of the values of a message record.
constexpr uint8_t kIdIndex = 0;
constexpr uint8_t kIdAddress = 4;
constexpr uint8_t kIdSubject = 8;
constexpr uint8_t kIdSenderName = 13;
constexpr uint8_t kIdSenderAddress = 14;
constexpr uint8_t kIdReceived = 18;
constexpr uint8_t kIdReceiverAddress = 20;

// One value of a record: held in its index entry (direct, 3 bytes) or in the
// record's data area.
struct Value {
  uint8_t id = 0;  // 0-127; 32 and more make a broken record
  bool direct = false;
  uint32_t directValue = 0;
  std::vector<uint8_t> data;
};

inline Value Direct(uint8_t id, uint32_t value) { return Value{id, true, value & 0xFFFFFF, {}}; }
inline Value Data(uint8_t id, std::vector<uint8_t> bytes) { return Value{id, false, 0, std::move(bytes)}; }
inline Value Integer(uint8_t id, uint32_t v) {
  return Data(id, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}
inline Value Text(uint8_t id, const std::string& s) {
  std::vector<uint8_t> bytes(s.begin(), s.end());
  bytes.push_back(0);
  return Data(id, std::move(bytes));
}
inline Value FileTime(uint8_t id, uint64_t ft) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 8; ++i) bytes.push_back(uint8_t(ft >> (8 * i)));
  return Data(id, std::move(bytes));
}

// A store file being written: the header, then objects appended at 4-byte
// aligned offsets.
class Image {
 public:
  Image() : bytes_(kHeaderSize, 0) {
    // The signature of a message store.
    const uint8_t signature[] = {0xCF, 0xAD, 0x12, 0xFE, 0xC5, 0xFD, 0x74, 0x6F, 0x66, 0xE3, 0xD1, 0x11,
                                 0x9A, 0x4E, 0x00, 0xC0, 0x4F, 0xA3, 0x09, 0xD4, 0x05, 0x00, 0x00, 0x00,
                                 0x05, 0x00, 0x00, 0x00};
    std::copy(std::begin(signature), std::end(signature), bytes_.begin());
  }

  uint32_t Size() const { return static_cast<uint32_t>(bytes_.size()); }
  std::vector<uint8_t>& Bytes() { return bytes_; }

  // Appends n zero bytes at the next 4-byte boundary; returns their offset.
  uint32_t Alloc(size_t n) {
    bytes_.resize((bytes_.size() + 3) & ~size_t{3}, 0);
    const uint32_t offset = Size();
    bytes_.resize(bytes_.size() + n, 0);
    return offset;
  }
  void Put8(uint32_t offset, uint8_t v) { bytes_.at(offset) = v; }
  void Put16(uint32_t offset, uint16_t v) {
    Put8(offset, uint8_t(v));
    Put8(offset + 1, uint8_t(v >> 8));
  }
  void Put32(uint32_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) Put8(offset + i, uint8_t(v >> (8 * i)));
  }
  uint32_t Get32(uint32_t offset) const {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | bytes_.at(offset + i);
    return v;
  }
  void PutBytes(uint32_t offset, const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) Put8(offset + static_cast<uint32_t>(i), uint8_t(s[i]));
  }

  // Writes a record with the values in the given order (data-area values in
  // that order too); the body is padded to a multiple of 4. Returns its offset.
  uint32_t AddRecord(const std::vector<Value>& values) {
    std::vector<uint8_t> index, data;
    for (const Value& v : values) {
      uint32_t entry = v.id;
      if (v.direct) {
        entry |= 0x80 | v.directValue << 8;
      } else {
        entry |= static_cast<uint32_t>(data.size()) << 8;
        data.insert(data.end(), v.data.begin(), v.data.end());
      }
      for (int i = 0; i < 4; ++i) index.push_back(uint8_t(entry >> (8 * i)));
    }
    index.insert(index.end(), data.begin(), data.end());
    index.resize((index.size() + 3) & ~size_t{3}, 0);
    const uint32_t offset = Alloc(kRecordHeader + index.size());
    Put32(offset, offset);
    Put32(offset + 4, static_cast<uint32_t>(index.size()));
    Put16(offset + 8, static_cast<uint16_t>(kRecordHeader + index.size()));
    Put8(offset + 10, static_cast<uint8_t>(values.size()));
    Put8(offset + 11, 1);
    std::copy(index.begin(), index.end(), bytes_.begin() + offset + kRecordHeader);
    return offset;
  }

  // Writes one text block of kBlockBody bytes holding text; returns its offset.
  uint32_t AddBlock(const std::string& text, uint32_t next = 0) {
    const uint32_t offset = Alloc(kBlockHeader + kBlockBody);
    Put32(offset, offset);
    Put32(offset + 4, kBlockBody);
    Put32(offset + 8, static_cast<uint32_t>(text.size()));
    Put32(offset + 12, next);
    PutBytes(offset + kBlockHeader, text);
    return offset;
  }

  // Writes text as a chain of blocks of at most perBlock bytes each (an empty
  // text gives one empty block); returns the offsets of the blocks in order.
  std::vector<uint32_t> AddChain(const std::string& text, size_t perBlock = kBlockBody) {
    std::vector<uint32_t> blocks;
    size_t pos = 0;
    do {
      const std::string part = text.substr(pos, perBlock);
      const uint32_t block = AddBlock(part);
      if (!blocks.empty()) Put32(blocks.back() + 12, block);
      blocks.push_back(block);
      pos += part.size();
    } while (pos < text.size());
    return blocks;
  }

  // Writes an empty node whose parent is parent; returns its offset.
  uint32_t AddNode(uint32_t parent) {
    const uint32_t node = Alloc(kNodeSize);
    Put32(node, node);
    Put32(node + 0x0C, parent);
    return node;
  }
  void SetNodeChild(uint32_t node, uint32_t child, uint32_t count) {
    Put32(node + 0x08, child);
    Put32(node + 0x14, count);
  }
  void SetNodeEntries(uint32_t node, uint8_t entries) { Put8(node + 0x11, entries); }
  uint32_t EntryOffset(uint32_t node, uint32_t i) const { return node + 0x18 + 12 * i; }
  void SetNodeEntry(uint32_t node, uint32_t i, uint32_t value, uint32_t child = 0, uint32_t count = 0) {
    Put32(EntryOffset(node, i), value);
    Put32(EntryOffset(node, i) + 4, child);
    Put32(EntryOffset(node, i) + 8, count);
  }

  void SetHeader(uint32_t count, uint32_t root) {
    Put32(kCountField, count);
    Put32(kRootField, root);
  }
  // The finished file, with its size in the header.
  std::vector<uint8_t> Finish() {
    Put32(kFileSizeField, Size());
    return bytes_;
  }

 private:
  std::vector<uint8_t> bytes_;
};

// The nodes of a tree written by AddTree, root first, each before its children.
struct Tree {
  uint32_t root = 0;
  std::vector<uint32_t> nodes;
};

namespace detail {

// Writes the node that holds values[lo, hi); returns its offset.
inline uint32_t AddSubtree(Image& image, Tree& tree, uint32_t parent, const std::vector<uint32_t>& values, size_t lo,
                           size_t hi, uint32_t maxEntries) {
  const uint32_t node = image.AddNode(parent);
  tree.nodes.push_back(node);
  const size_t n = hi - lo;
  if (n <= maxEntries) {
    image.SetNodeEntries(node, static_cast<uint8_t>(n));
    for (size_t i = 0; i < n; ++i) image.SetNodeEntry(node, static_cast<uint32_t>(i), values[lo + i]);
    return node;
  }
  // m entries split the rest into m + 1 subtrees of nearly equal size: the
  // node's child, then one after each entry. m is the fewest entries for
  // which every subtree fits in one node, but no more than a node holds.
  size_t m = std::max<size_t>(1, n / (maxEntries + 1));
  m = std::min<size_t>(m, maxEntries);
  const size_t rest = n - m;
  size_t pos = lo;
  auto subtree = [&](size_t k, uint32_t& child, uint32_t& count) {
    const size_t size = rest / (m + 1) + (k < rest % (m + 1) ? 1 : 0);
    child = size ? AddSubtree(image, tree, node, values, pos, pos + size, maxEntries) : 0;
    count = static_cast<uint32_t>(size);
    pos += size;
  };
  uint32_t child = 0, count = 0;
  subtree(0, child, count);
  image.SetNodeChild(node, child, count);
  image.SetNodeEntries(node, static_cast<uint8_t>(m));
  for (size_t i = 0; i < m; ++i) {
    const uint32_t value = values[pos++];
    subtree(i + 1, child, count);
    image.SetNodeEntry(node, static_cast<uint32_t>(i), value, child, count);
  }
  return node;
}

}  // namespace detail

// Writes a tree over values (in index order) with at most maxEntries entries
// per node and sets the header's count and root.
inline Tree AddTree(Image& image, const std::vector<uint32_t>& values, uint32_t maxEntries = kMaxNodeEntries) {
  Tree tree;
  tree.root = detail::AddSubtree(image, tree, 0, values, 0, values.size(), maxEntries);
  image.SetHeader(static_cast<uint32_t>(values.size()), tree.root);
  return tree;
}

// A message to write: its text and the record values besides its address.
struct Message {
  std::string text;
  std::vector<Value> values;
  bool withText = true;        // false: the record has no id 4
  bool addressInData = false;  // id 4 as a 4-byte data-area value, not direct
  size_t perBlock = kBlockBody;
};

// A plain message whose text and values depend on n.
inline Message SampleMessage(int n, size_t bodyBytes = 40) {
  const std::string num = std::to_string(n);
  std::string body;
  while (body.size() < bodyBytes) body += "Line " + std::to_string(body.size()) + " of message " + num + ".\r\n";
  Message m;
  m.text = "From: Sender " + num + " <sender" + num + "@example.org>\r\nTo: reader@example.org\r\nSubject: Note " +
           num + "\r\nDate: Sat, 01 Jan 2005 00:00:00 +0000\r\nMessage-ID: <" + num +
           "@example.org>\r\n\r\n" + body;
  m.values = {Direct(kIdIndex, static_cast<uint32_t>(n + 1)),
              Text(kIdSubject, "Note " + num),
              Text(kIdSenderName, "Sender " + num),
              Text(kIdSenderAddress, "sender" + num + "@example.org"),
              FileTime(kIdReceived, 127490112000000000ULL + static_cast<uint64_t>(n) * 600000000ULL),
              Text(kIdReceiverAddress, "reader@example.org")};
  return m;
}

// A whole store: what was written where.
struct Store {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> records;      // in index order
  std::vector<std::vector<uint32_t>> blocks;  // text blocks of each record (empty without text)
  Tree tree;
};

// Writes the messages' texts, their records and a tree over the records.
inline Store BuildStore(const std::vector<Message>& messages, uint32_t maxEntries = kMaxNodeEntries) {
  Image image;
  Store store;
  for (const Message& m : messages) {
    std::vector<Value> values;
    std::vector<uint32_t> blocks;
    if (m.withText) {
      blocks = image.AddChain(m.text, m.perBlock);
      values.push_back(m.addressInData ? Integer(kIdAddress, blocks[0]) : Direct(kIdAddress, blocks[0]));
    }
    values.insert(values.end(), m.values.begin(), m.values.end());
    std::stable_sort(values.begin(), values.end(), [](const Value& a, const Value& b) { return a.id < b.id; });
    store.records.push_back(image.AddRecord(values));
    store.blocks.push_back(blocks);
  }
  if (!store.records.empty()) store.tree = AddTree(image, store.records, maxEntries);
  store.bytes = image.Finish();
  return store;
}

}  // namespace dbxtest
