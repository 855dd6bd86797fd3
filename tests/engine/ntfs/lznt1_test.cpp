// LZNT1 on hand-made chunks: stored and compressed chunks, back references
// whose displacement/length split moves with the position in the chunk, and
// malformed input that must fail without touching memory outside the buffers.
#include "engine/ntfs/lznt1.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Builds one compressed chunk from literals and back references, packing
// every reference with as many displacement bits as the position needs
// (at least 4, ceil(log2(position)) beyond 16 bytes).
class ChunkBuilder {
 public:
  // Each literal takes one item and one payload byte, and moves the chunk position by one, so the
  // split of a later reference depends on all the text before it.
  ChunkBuilder& Literal(const std::string& text) {
    for (char c : text) Add(false, static_cast<uint8_t>(c), 0);
    position_ += text.size();
    return *this;
  }
  // Checks nothing, so the malformed cases can point before the chunk start. The caller keeps
  // displacement at least 1 and length at least 3 and small enough for its bits, since a longer
  // one would spill into the displacement.
  ChunkBuilder& Ref(size_t displacement, size_t length) {
    // Positions up to 16 need their own branch: log2 would give fewer than 4 bits there, and
    // position 0 has no logarithm. Position 17 already takes 5.
    const int displacementBits =
        position_ <= 16 ? 4 : static_cast<int>(std::ceil(std::log2(static_cast<double>(position_))));
    // Both fields are stored reduced by their minimum. Ref(3, 9) after "abc" gives 2 << 12 | 6 =
    // 0x2006; Ref(100, 300) at position 100 gives 99 << 9 | 297 = 0xC729.
    const uint16_t token = static_cast<uint16_t>(((displacement - 1) << (16 - displacementBits)) | (length - 3));
    Add(true, static_cast<uint8_t>(token), static_cast<uint8_t>(token >> 8));
    position_ += length;
    return *this;
  }
  // The chunk with its header; compressed flag and signature as a volume
  // writes them.
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> chunk;
    // The low 12 bits hold the payload size less one: "abc" is a tag byte and three literals, so
    // the header is 0xB003. At least one item must have been added, or the subtraction wraps.
    const uint16_t header = static_cast<uint16_t>(0xB000 | (data_.size() - 1));
    chunk.push_back(static_cast<uint8_t>(header));
    chunk.push_back(static_cast<uint8_t>(header >> 8));
    chunk.insert(chunk.end(), data_.begin(), data_.end());
    return chunk;
  }

 private:
  void Add(bool reference, uint8_t b0, uint8_t b1) {
    // A tag byte precedes each group of up to eight items, its lowest bit standing for the first.
    // It is kept by index because data_ may reallocate as it grows.
    if (count_ % 8 == 0) {
      tagAt_ = data_.size();
      data_.push_back(0);
    }
    if (reference) data_[tagAt_] |= static_cast<uint8_t>(1u << (count_ % 8));
    data_.push_back(b0);
    if (reference) data_.push_back(b1);
    ++count_;
  }

  std::vector<uint8_t> data_;
  size_t tagAt_ = 0;
  size_t count_ = 0;
  // Counts decompressed bytes, unlike data_.size(); a reference adds two bytes there but its whole
  // length here.
  size_t position_ = 0;
};

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Decompresses into a buffer of outSize bytes surrounded by guard bytes;
// the guards must survive. Returns the output, or "<fail>" on -1.
std::string Decompress(const std::vector<uint8_t>& in, size_t outSize = 65536) {
  std::vector<uint8_t> buffer(outSize + 64, 0xEE);
  const int64_t n = DecompressLZNT1(in, std::span<uint8_t>(buffer.data() + 32, outSize));
  // Runs before the failure return, so the guards on both sides are checked for rejected input
  // too.
  for (size_t i = 0; i < 32; ++i) {
    EXPECT_EQ(buffer[i], 0xEE);
    EXPECT_EQ(buffer[buffer.size() - 1 - i], 0xEE);
  }
  if (n < 0) return "<fail>";
  EXPECT_LE(static_cast<size_t>(n), outSize);
  return std::string(buffer.begin() + 32, buffer.begin() + 32 + n);
}

TEST(Lznt1Test, StoredChunk) {
  // Little-endian 0x3FFF: the top bit is clear, so the chunk is stored, and the low 12 bits give
  // 4096 bytes.
  std::vector<uint8_t> stored = {0xFF, 0x3F};
  for (int i = 0; i < 4096; ++i) stored.push_back(static_cast<uint8_t>(i * 7));
  const std::string out = Decompress(stored);
  ASSERT_EQ(out.size(), 4096u);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), std::vector<uint8_t>(stored.begin() + 2, stored.end()));
}

TEST(Lznt1Test, LiteralsAndReferences) {
  struct Case {
    const char* what;
    std::vector<uint8_t> in;
    std::string out;
  };
  std::string longRun(4096, 'x');
  // The 100 letters end in 'v', not 'z', so the copy at displacement 100 must jump back to 'a' and
  // then overlap its own output to reach 300 bytes.
  std::string mixed(100, '\0');
  for (size_t i = 0; i < mixed.size(); ++i) mixed[i] = static_cast<char>('a' + i % 26);
  // Only a chunk followed by another is filled up to 4096 bytes; the last one ends with its own
  // data.
  const Case cases[] = {
      {"all literals", ChunkBuilder().Literal("abcdefghij").Bytes(), "abcdefghij"},
      {"overlapping reference", ChunkBuilder().Literal("abc").Ref(3, 9).Bytes(), "abcabcabcabc"},
      {"reference to the whole chunk", ChunkBuilder().Literal("x").Ref(1, 4095).Bytes(), longRun},
      // At position 100 the displacement takes 7 bits and the length 9.
      {"split at position 100", ChunkBuilder().Literal(mixed).Ref(100, 300).Bytes(),
       mixed + mixed + mixed + mixed.substr(0, 100)},
      // At position 2048 and beyond: 11 and then 12 displacement bits.
      {"split near the chunk end",
       ChunkBuilder().Literal("q").Ref(1, 2047).Literal("r").Ref(2049, 10).Literal("s").Bytes(),
       std::string(2048, 'q') + "r" + std::string(10, 'q') + "s"},
      {"zero header ends the input",
       Join({ChunkBuilder().Literal("abc").Bytes(), {0, 0}, ChunkBuilder().Literal("zzz").Bytes()}), "abc"},
      {"a lone byte after the chunks is ignored", Join({ChunkBuilder().Literal("abc").Bytes(), {0x07}}), "abc"},
      {"short chunk is padded before the next",
       Join({ChunkBuilder().Literal("abc").Bytes(), ChunkBuilder().Literal("de").Bytes()}),
       "abc" + std::string(4093, '\0') + "de"},
      {"empty input", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decompress(c.in), c.out);
  }
}

TEST(Lznt1Test, MalformedInputFails) {
  struct Case {
    const char* what;
    std::vector<uint8_t> in;
    size_t outSize;
  };
  std::vector<uint8_t> truncated = ChunkBuilder().Literal("abcdefghijklmnop").Bytes();
  // The header still promises 18 payload bytes while 15 remain.
  truncated.resize(truncated.size() - 3);
  std::vector<uint8_t> cutToken = ChunkBuilder().Literal("abc").Ref(3, 3).Bytes();
  cutToken.pop_back();
  // Lowers the header's size from 5 to 4 to match the removed byte; otherwise the chunk would run
  // past the input, which is the case before it.
  cutToken[0] = static_cast<uint8_t>(cutToken[0] - 1);
  // The roomy 65536-byte cases must fail on the chunk's own limits. In the last case the padded
  // first chunk fills all 4096 bytes, leaving no room for "de".
  const Case cases[] = {
      {"displacement before the chunk start", ChunkBuilder().Literal("ab").Ref(3, 3).Bytes(), 65536},
      {"reference at the chunk start", ChunkBuilder().Ref(1, 3).Bytes(), 65536},
      {"reference into the previous chunk",
       Join({ChunkBuilder().Literal("x").Ref(1, 4095).Bytes(), ChunkBuilder().Literal("y").Ref(2, 3).Bytes()}), 65536},
      {"chunk past the input", truncated, 65536},
      {"token cut by the chunk end", cutToken, 65536},
      {"reference past the chunk end", ChunkBuilder().Literal("x").Ref(1, 4095).Ref(1, 3).Bytes(), 65536},
      {"literal past the chunk end", ChunkBuilder().Literal("x").Ref(1, 4095).Literal("y").Bytes(), 65536},
      {"output overflow by reference", ChunkBuilder().Literal("x").Ref(1, 4095).Bytes(), 4000},
      {"output overflow by literal", ChunkBuilder().Literal("abcdef").Bytes(), 5},
      {"output overflow by padding",
       Join({ChunkBuilder().Literal("abc").Bytes(), ChunkBuilder().Literal("de").Bytes()}), 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decompress(c.in, c.outSize), "<fail>");
  }
}

TEST(Lznt1Test, StoredChunkOverflow) {
  std::vector<uint8_t> stored = {0xFF, 0x3F};
  // Keeps the two header bytes and adds a full 4096-byte body, so 4095 is one byte short.
  stored.resize(2 + 4096, 'a');
  EXPECT_EQ(Decompress(stored, 4095), "<fail>");
  EXPECT_EQ(Decompress(stored, 0), "<fail>");
}

}  // namespace
