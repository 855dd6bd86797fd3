// One file signature of the signature database: the extension it gives a
// found file, up to three byte patterns at fixed offsets from the start of the
// data, and an optional rule that reads the file's size from the data.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A byte pattern that must stand at Offset from the start of the data. A
// pattern without bytes is absent (its offset is still stored).
struct TFileSigPattern {
  std::vector<uint8_t> Bytes;  // at most 255
  int32_t Offset = 0;

  bool Present() const { return !Bytes.empty(); }
  // One past the last position the pattern covers.
  int64_t End() const { return static_cast<int64_t>(Offset) + static_cast<int64_t>(Bytes.size()); }
};

class TFileSig {
 public:
  static constexpr int kPatternCount = 3;
  static constexpr size_t kMaxPatternLength = 255;

  std::string Extension;
  // Texts kept with the signature; nothing in the program reads them.
  std::string Description;
  std::string Category;
  std::string MimeType;
  std::string Note;

  std::array<TFileSigPattern, kPatternCount> Patterns;

  // Size given to a found file when the size rule yields none; <= 0: none.
  int32_t DefaultSize = 0;
  // Width of the little-endian size field: 1 or 2 (unsigned), 4 or 8
  // (unsigned); <= 0: no size rule; any other width reads as 0.
  int32_t SizeFieldWidth = 0;
  int32_t SizeFieldOffset = 0;
  int32_t SizeMultiplier = 0;
  int32_t SizeAddend = 0;

  // The byte that the first pattern (in record order) covering position
  // demands, or -1 when no pattern covers it.
  int ByteAt(int64_t position) const;
  // The smallest offset among the present patterns; 0 when none is present.
  int64_t FirstPosition() const;
  // The largest last covered position among the present patterns; 0 when
  // that is smaller or none is present.
  int64_t LastPosition() const;
  // The smallest position >= from that a present pattern covers; INT64_MAX
  // when there is none.
  int64_t NextCovered(int64_t from) const;

  bool HasSizeRule() const { return SizeFieldWidth >= 1; }

  // True when pattern 1 is present and every present pattern lies inside the
  // length bytes at data and equals them.
  bool Matches(const uint8_t* data, uint64_t length) const;
  // The size that the size rule reads from the data: field x multiplier +
  // addend in 64-bit arithmetic. 0 when there is no rule, the field does not
  // lie wholly inside the data, or the result is negative or overflows.
  int64_t ExpectedSize(const uint8_t* data, uint64_t length) const;

  // The sort order of the index: compares ByteAt of both signatures at every
  // position from 0 to the smaller LastPosition (-1 sorts before every byte);
  // when all are equal the signature with the smaller LastPosition comes
  // first. Returns <0, 0 or >0.
  static int Compare(const TFileSig& a, const TFileSig& b);
};
