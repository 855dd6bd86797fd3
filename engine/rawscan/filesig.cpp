/*
 * Answers what one signature demands at a position, tests data against it and computes a file size
 * from a field in that data. ByteAt, FirstPosition, LastPosition and NextCovered treat the
 * patterns as one byte string with gaps, and Compare orders two signatures by walking such strings
 * side by side. Matches tests the patterns directly.
 */
#include "engine/rawscan/filesig.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr int64_t kNone = std::numeric_limits<int64_t>::max();

uint64_t ReadLittleEndian(const uint8_t* p, int width) {
  uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

int TFileSig::ByteAt(int64_t position) const {
  for (const TFileSigPattern& p : Patterns) {
    if (p.Present() && position >= p.Offset && position < p.End())
      return p.Bytes[static_cast<size_t>(position - p.Offset)];
  }
  return -1;
}

int64_t TFileSig::FirstPosition() const {
  int64_t first = kNone;
  for (const TFileSigPattern& p : Patterns)
    if (p.Present()) first = std::min<int64_t>(first, p.Offset);
  return first == kNone ? 0 : first;
}

int64_t TFileSig::LastPosition() const {
  int64_t last = 0;
  for (const TFileSigPattern& p : Patterns)
    if (p.Present()) last = std::max(last, p.End() - 1);
  return last;
}

int64_t TFileSig::NextCovered(int64_t from) const {
  int64_t next = kNone;
  for (const TFileSigPattern& p : Patterns) {
    if (!p.Present() || from >= p.End()) continue;
    next = std::min<int64_t>(next, std::max<int64_t>(from, p.Offset));
  }
  return next;
}

bool TFileSig::Matches(const uint8_t* data, uint64_t length) const {
  if (!Patterns[0].Present()) return false;
  for (const TFileSigPattern& p : Patterns) {
    if (!p.Present()) continue;
    // The sign is tested before the cast, so a negative offset never reaches the address below. A
    // pattern of 3 bytes at offset 4 needs a length of at least 7.
    if (p.Offset < 0 || static_cast<uint64_t>(p.End()) > length) return false;
    if (std::memcmp(data + p.Offset, p.Bytes.data(), p.Bytes.size()) != 0) return false;
  }
  return true;
}

int64_t TFileSig::ExpectedSize(const uint8_t* data, uint64_t length) const {
  if (!HasSizeRule()) return 0;
  uint64_t field = 0;
  const int width = SizeFieldWidth;
  if (width == 1 || width == 2 || width == 4 || width == 8) {
    if (SizeFieldOffset < 0 || static_cast<uint64_t>(SizeFieldOffset) + static_cast<uint64_t>(width) > length) return 0;
    field = ReadLittleEndian(data + SizeFieldOffset, width);
  }
  // Even the largest product, about 2^95, fits in 128 bits, so the range test below sees the true
  // value. Field bytes 24 08 with multiplier 1 and addend 8 give 2084 + 8 = 2092; an unsupported
  // width such as 3 gives the addend alone.
  __int128 size = static_cast<__int128>(field) * SizeMultiplier + SizeAddend;
  if (size < 0 || size > std::numeric_limits<int64_t>::max()) return 0;
  return static_cast<int64_t>(size);
}

int TFileSig::Compare(const TFileSig& a, const TFileSig& b) {
  const int64_t lastA = a.LastPosition();
  const int64_t lastB = b.LastPosition();
  const int64_t n = std::min(lastA, lastB);
  // Positions that neither signature covers compare equal (-1 against -1),
  // so only covered positions need a look: at most 3 x 255 per signature.
  for (int64_t i = 0;; ++i) {
    // When neither signature covers anything further, i becomes INT64_MAX, which exceeds n and
    // ends the loop before ++i could overflow.
    i = std::min(a.NextCovered(i), b.NextCovered(i));
    if (i > n) break;
    const int byteA = a.ByteAt(i);
    const int byteB = b.ByteAt(i);
    if (byteA != byteB) return byteA < byteB ? -1 : 1;
  }
  // FF D8 sorts before FF D8 FF when both start at 0.
  if (lastA != lastB) return lastA < lastB ? -1 : 1;
  return 0;
}
