// LZNT1 input decompressed into a compression unit's buffer and into a
// short one; the result must fit the buffer, and the short buffer must hold
// the same bytes as the start of the long one when both succeed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/ntfs/lznt1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const std::span<const uint8_t> in(data, size);
  std::vector<uint8_t> unit(65536);
  const int64_t n = DecompressLZNT1(in, unit);
  if (n > static_cast<int64_t>(unit.size())) std::abort();
  std::vector<uint8_t> small(5000);
  const int64_t m = DecompressLZNT1(in, small);
  if (m > static_cast<int64_t>(small.size())) std::abort();
  if (m >= 0 && n >= 0 && (m != n || std::memcmp(small.data(), unit.data(), static_cast<size_t>(m)) != 0)) std::abort();
  if (m >= 0 && n < 0) std::abort();
  return 0;
}
