/*
 * Packs a node's strings into one word-aligned block and reads them back. Pack measures the cells,
 * chooses the narrowest layout, and has Allocate carve space from the last chunk; the static
 * readers need only the block, because its header tells the layout. Blocks are never changed or
 * reused after packing: Release merely moves their bytes from live to wasted, and the memory
 * returns when Reset or the store's destruction frees the chunks. Block pointers must not be used
 * after that.
 */
#include "ui/treecells.h"

#include <algorithm>
#include <cstring>

namespace {

// Header word: bits 0-7 the number of cells, bit 8 UTF-16 text (else one
// byte per character), bit 9 32-bit end offsets (else 16-bit). The end
// offsets (in characters) follow, then the text.
constexpr uint32_t kCountMask = 0xFF;
constexpr uint32_t kWideText = 1u << 8;
constexpr uint32_t kWideEnds = 1u << 9;

// Chunks start at 4096 words (16 KiB) and double up to 2 MiB, so small trees stay small.
constexpr size_t kFirstChunkWords = 1u << 12;
constexpr size_t kMaxChunkWords = kHugeChunkBytes / 4;

size_t EndsBytes(uint32_t header) {
  return (header & kCountMask) * ((header & kWideEnds) ? sizeof(uint32_t) : sizeof(uint16_t));
}

// The offsets are read and written byte-wise: 16-bit ones share the words.
uint32_t EndAt(const uint32_t* block, size_t i) {
  if (*block & kWideEnds) return block[1 + i];
  uint16_t end = 0;
  std::memcpy(&end, reinterpret_cast<const unsigned char*>(block + 1) + i * sizeof(end), sizeof(end));
  return end;
}

// The narrowing loses nothing, as Pack chooses 32-bit offsets once the total exceeds 65535
// characters. The header must already be written, since it decides the width.
void SetEndAt(uint32_t* block, size_t i, uint32_t end) {
  if (*block & kWideEnds) {
    block[1 + i] = end;
    return;
  }
  const auto narrow = static_cast<uint16_t>(end);
  std::memcpy(reinterpret_cast<unsigned char*>(block + 1) + i * sizeof(narrow), &narrow, sizeof(narrow));
}

const unsigned char* TextOf(const uint32_t* block) {
  return reinterpret_cast<const unsigned char*>(block + 1) + EndsBytes(*block);
}

size_t BlockBytes(uint32_t header, size_t chars) {
  return sizeof(uint32_t) + EndsBytes(header) + chars * ((header & kWideText) ? 2 : 1);
}

}  // namespace

size_t TCellStore::Count(const uint32_t* block) { return block ? (*block & kCountMask) : 0; }

std::u16string TCellStore::Get(const uint32_t* block, int column) {
  if (column < 0 || static_cast<size_t>(column) >= Count(block)) return {};
  // Only ends are stored; a cell begins where the previous one ends. For "ab", "" and "xyz" the
  // ends are 2, 2, 5, so cell 1 is empty and cell 2 spans 2 to 5.
  const size_t begin = column == 0 ? 0 : EndAt(block, static_cast<size_t>(column) - 1);
  const size_t end = EndAt(block, static_cast<size_t>(column));
  const unsigned char* text = TextOf(block);
  if (*block & kWideText) {
    std::u16string out(end - begin, u'\0');
    std::memcpy(out.data(), text + begin * 2, (end - begin) * 2);
    return out;
  }
  // Latin-1 codes equal the first 256 UTF-16 codes, so widening each byte is enough.
  return std::u16string(text + begin, text + end);
}

size_t TCellStore::Unpack(const uint32_t* block, std::vector<std::u16string>& cells) {
  const size_t count = Count(block);
  // The vector only grows; entries past the returned count keep old text.
  if (cells.size() < count) cells.resize(count);
  for (size_t i = 0; i < count; ++i) cells[i] = Get(block, static_cast<int>(i));
  return count;
}

size_t TCellStore::Bytes(const uint32_t* block) {
  if (!block) return 0;
  const size_t count = Count(block);
  // The last end is the total character count. Three narrow cells with 5 characters take 4 + 6 + 5
  // = 15 bytes, rounded to 16 just as Allocate rounds, so the live count balances on release.
  return (BlockBytes(*block, count ? EndAt(block, count - 1) : 0) + 3) & ~size_t(3);
}

uint32_t* TCellStore::Allocate(size_t bytes) {
  const size_t words = (bytes + 3) / 4;
  if (chunks_.empty() || used_ + words > chunks_.back().Bytes() / 4) {
    const size_t last = chunks_.empty() ? 0 : chunks_.back().Bytes() / 4;
    // A block larger than the usual limit gets a chunk big enough for it. The unused tail of the
    // previous chunk is left behind, as used_ describes the last chunk only.
    const size_t size = std::max(words, std::min(std::max(kFirstChunkWords, last * 2), kMaxChunkWords));
    chunks_.emplace_back(size * 4);
    used_ = 0;
  }
  // Growing chunks_ moves the chunk objects but not their memory, so earlier block pointers stay
  // valid.
  uint32_t* block = reinterpret_cast<uint32_t*>(chunks_.back().Data()) + used_;
  used_ += words;
  live_ += words * 4;
  return block;
}

const uint32_t* TCellStore::Pack(const std::vector<std::u16string>& cells, size_t count) {
  count = std::min({count, cells.size(), kMaxCells});
  while (count > 0 && cells[count - 1].empty()) --count;
  if (count == 0) return nullptr;
  size_t chars = 0;
  bool wide = false;
  for (size_t i = 0; i < count; ++i) {
    chars += cells[i].size();
    // One character above 0xFF makes the whole block UTF-16.
    for (char16_t c : cells[i]) wide = wide || c > 0xFF;
  }
  uint32_t header = static_cast<uint32_t>(count);
  if (wide) header |= kWideText;
  if (chars > 0xFFFF) header |= kWideEnds;
  uint32_t* block = Allocate(BlockBytes(header, chars));
  *block = header;
  auto* text = reinterpret_cast<unsigned char*>(block + 1) + EndsBytes(header);
  uint32_t end = 0;
  for (size_t i = 0; i < count; ++i) {
    const std::u16string& cell = cells[i];
    if (wide)
      std::memcpy(text + size_t(end) * 2, cell.data(), cell.size() * 2);
    else
      std::transform(cell.begin(), cell.end(), text + end, [](char16_t c) { return static_cast<unsigned char>(c); });
    end += static_cast<uint32_t>(cell.size());
    SetEndAt(block, i, end);
  }
  return block;
}

const uint32_t* TCellStore::Copy(const uint32_t* block) {
  if (!block) return nullptr;
  const size_t bytes = Bytes(block);
  uint32_t* copy = Allocate(bytes);
  // Offsets are relative to the block's text, so a plain byte copy is complete.
  std::memcpy(copy, block, bytes);
  return copy;
}

// Release a block once, while its chunk still exists: its size is read from its header.
void TCellStore::Release(const uint32_t* block) {
  if (!block) return;
  const size_t bytes = Bytes(block);
  live_ -= std::min(live_, bytes);
  wasted_ += bytes;
}

void TCellStore::Reset() {
  chunks_.clear();
  used_ = 0;
  live_ = 0;
  wasted_ = 0;
}

size_t TCellStore::ReservedBytes() const {
  size_t bytes = chunks_.capacity() * sizeof(TTreeChunk);
  for (const TTreeChunk& chunk : chunks_) bytes += chunk.Bytes();
  return bytes;
}
