/*
 * Keeps one bit per cluster in 64-bit words and sets, copies, searches and counts them a word at a
 * time. Ranges are cut to the bitmap first, then BitSpan masks off the part of a word that lies
 * outside them. CopyFrom clears the spare bits of the last word, and SetRange stops short of them.
 */
#include "engine/model/scanbitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The bits of a word from bit `from` up to (not including) bit `to` (0..64).
uint64_t BitSpan(int from, int to) {
  // Shifting by 64 is undefined, hence the separate case. BitSpan(3, 6) is 63 & ~7 = 56, bits 3 to
  // 5.
  const uint64_t upper = to >= 64 ? ~uint64_t{0} : (uint64_t{1} << to) - 1;
  return upper & ~((uint64_t{1} << from) - 1);
}

}  // namespace

TScanBitmap::TScanBitmap(int64_t bits)
    : bits_(std::max<int64_t>(bits, 0)), words_(static_cast<size_t>((bits_ + 63) / 64), 0) {}

void TScanBitmap::SetRange(int64_t first, int64_t count) {
  if (count <= 0 || first >= bits_) return;
  // Compares count with the room left, so a huge count is not added to first. A run of 8 from -5
  // ends at 3 and sets bits 0 to 2.
  int64_t end = count > bits_ - first ? bits_ : first + count;
  if (first < 0) first = 0;
  if (first >= end) return;
  size_t w = static_cast<size_t>(first >> 6);
  const size_t lastWord = static_cast<size_t>((end - 1) >> 6);
  if (w == lastWord) {
    words_[w] |= BitSpan(static_cast<int>(first & 63), static_cast<int>(((end - 1) & 63) + 1));
    return;
  }
  words_[w] |= BitSpan(static_cast<int>(first & 63), 64);
  for (++w; w < lastWord; ++w) words_[w] = ~uint64_t{0};
  words_[lastWord] |= BitSpan(0, static_cast<int>(((end - 1) & 63) + 1));
}

void TScanBitmap::CopyFrom(const std::vector<uint8_t>& bytes) {
  const size_t n = std::min(bytes.size(), words_.size() * 8);
  // The bytes are ORed in, so bits set earlier stay set.
  for (size_t i = 0; i < n; ++i) words_[i / 8] |= static_cast<uint64_t>(bytes[i]) << (8 * (i % 8));
  // Bits past the end of the bitmap stay clear, so no word holds more.
  if (bits_ & 63) words_.back() &= BitSpan(0, static_cast<int>(bits_ & 63));
}

int64_t TScanBitmap::NextClear(int64_t from, int64_t limit) const {
  limit = std::min(limit, bits_);
  if (from < 0) from = 0;
  while (from < limit) {
    const uint64_t clear = ~words_[static_cast<size_t>(from >> 6)] & BitSpan(static_cast<int>(from & 63), 64);
    // The bit found may lie past limit in the same word: with limit 70 and bit 75 found, the
    // result is 70.
    if (clear) return std::min(limit, (from & ~int64_t{63}) + std::countr_zero(clear));
    from = (from & ~int64_t{63}) + 64;
  }
  return limit;
}

int64_t TScanBitmap::NextSet(int64_t from, int64_t limit) const {
  limit = std::min(limit, bits_);
  if (from < 0) from = 0;
  while (from < limit) {
    const uint64_t set = words_[static_cast<size_t>(from >> 6)] & BitSpan(static_cast<int>(from & 63), 64);
    if (set) return std::min(limit, (from & ~int64_t{63}) + std::countr_zero(set));
    from = (from & ~int64_t{63}) + 64;
  }
  return limit;
}

int64_t TScanBitmap::CountClear(int64_t from, int64_t limit) const {
  limit = std::min(limit, bits_);
  if (from < 0) from = 0;
  int64_t count = 0;
  while (from < limit) {
    const int64_t wordStart = from & ~int64_t{63};
    // The mask must end at limit here, because a count cannot be cut afterwards.
    const int to = static_cast<int>(std::min<int64_t>(limit - wordStart, 64));
    const uint64_t clear = ~words_[static_cast<size_t>(from >> 6)] & BitSpan(static_cast<int>(from & 63), to);
    count += std::popcount(clear);
    from = wordStart + 64;
  }
  return count;
}
