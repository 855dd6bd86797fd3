// Minimal Canon CRW, Sigma X3F and Fujifilm RAF files for the end-detection
// tests and fuzz seeds: just the structures that mark where each file ends.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace rawscantest {

// A CIFF file: the 26-byte header, a heap of heapSize bytes whose last bytes
// are the directory (a count, count 10-byte entries) and its offset.
inline std::vector<uint8_t> Crw(uint32_t heapSize, uint16_t entries) {
  std::vector<uint8_t> f(26 + heapSize, 0x33);
  const uint8_t head[14] = {'I', 'I', 26, 0, 0, 0, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R'};
  std::copy(head, head + 14, f.begin());
  const uint32_t dirOffset = heapSize - 4 - 2 - 10u * entries;
  f[26 + dirOffset] = static_cast<uint8_t>(entries);
  f[26 + dirOffset + 1] = static_cast<uint8_t>(entries >> 8);
  for (size_t i = 0; i < 4; ++i) f[26 + heapSize - 4 + i] = static_cast<uint8_t>(dirOffset >> (8 * i));
  return f;
}

// An X3F file: "FOVb", data, the section directory and its offset.
inline std::vector<uint8_t> X3f(uint32_t dataSize, uint32_t entries) {
  const uint32_t dir = dataSize;
  std::vector<uint8_t> f(dataSize + 12 + 12 * entries + 4, 0x66);
  std::fill_n(f.begin(), dataSize, 0x44);
  std::copy_n("FOVb", 4, f.begin());
  const uint8_t secd[12] = {'S', 'E', 'C', 'd', 0, 0, 2, 0, static_cast<uint8_t>(entries), 0, 0, 0};
  std::copy_n(secd, 12, f.begin() + dir);
  for (size_t i = 0; i < 4; ++i) f[f.size() - 4 + i] = static_cast<uint8_t>(dir >> (8 * i));
  return f;
}

// A RAF file whose header names the raw data's offset and length.
inline std::vector<uint8_t> Raf(size_t size, uint32_t rawOffset, uint32_t rawLength) {
  std::vector<uint8_t> f(size, 0x77);
  std::copy_n("FUJIFILMCCD-RAW 0201FF383501", 28, f.begin());
  for (size_t i = 0; i < 4; ++i) {
    f[100 + i] = static_cast<uint8_t>(rawOffset >> (24 - 8 * i));
    f[104 + i] = static_cast<uint8_t>(rawLength >> (24 - 8 * i));
  }
  return f;
}

}  // namespace rawscantest
