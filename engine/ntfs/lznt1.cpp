#include "engine/ntfs/lznt1.h"

#include <cstring>

namespace {

constexpr size_t kChunkSize = 4096;
constexpr uint16_t kChunkCompressed = 0x8000;
constexpr uint16_t kChunkSizeMask = 0x0FFF;

// Decodes the data of one compressed chunk into out[start, out.size()),
// where start is a chunk boundary. Returns the end of the chunk's output
// within out, or -1 when the data is malformed or does not fit.
int64_t DecodeChunk(std::span<const uint8_t> data, std::span<uint8_t> out, size_t start) {
  const size_t limit = start + kChunkSize;
  size_t in = 0;
  size_t pos = start;
  while (in < data.size()) {
    const uint8_t tags = data[in++];
    for (int bit = 0; bit < 8 && in < data.size(); ++bit) {
      if ((tags & (1u << bit)) == 0) {
        if (pos >= out.size() || pos >= limit) return -1;
        out[pos++] = data[in++];
        continue;
      }
      if (data.size() - in < 2) return -1;
      const uint16_t token = static_cast<uint16_t>(data[in] | (data[in + 1] << 8));
      in += 2;
      // The further into the chunk, the more bits the displacement takes:
      // 4 bits up to 16 bytes, one more for every doubling, 12 at most.
      const size_t written = pos - start;
      if (written == 0) return -1;
      unsigned lengthBits = 12;
      for (size_t i = written - 1; i >= 0x10; i >>= 1) --lengthBits;
      const size_t displacement = (token >> lengthBits) + 1u;
      const size_t length = (token & ((1u << lengthBits) - 1)) + 3u;
      if (displacement > written || length > limit - pos || length > out.size() - pos) return -1;
      // Byte by byte: a reference may overlap the bytes it produces.
      for (size_t i = 0; i < length; ++i, ++pos) out[pos] = out[pos - displacement];
    }
  }
  return static_cast<int64_t>(pos);
}

}  // namespace

int64_t DecompressLZNT1(std::span<const uint8_t> in, std::span<uint8_t> out) {
  size_t at = 0;
  size_t written = 0;
  while (in.size() - at >= 2) {
    const uint16_t header = static_cast<uint16_t>(in[at] | (in[at + 1] << 8));
    if (header == 0) break;
    const size_t dataSize = (header & kChunkSizeMask) + 1u;
    if (in.size() - at - 2 < dataSize) return -1;
    const std::span<const uint8_t> data = in.subspan(at + 2, dataSize);
    at += 2 + dataSize;
    // Every chunk but the last stands for a whole 4096 bytes: the part a
    // short chunk did not produce reads as zeros.
    const size_t start = (written + kChunkSize - 1) / kChunkSize * kChunkSize;
    if (start > out.size()) return -1;
    if (start > written) std::memset(out.data() + written, 0, start - written);
    if ((header & kChunkCompressed) == 0) {
      if (dataSize > out.size() - start) return -1;
      std::memcpy(out.data() + start, data.data(), dataSize);
      written = start + dataSize;
      continue;
    }
    const int64_t end = DecodeChunk(data, out, start);
    if (end < 0) return -1;
    written = static_cast<size_t>(end);
  }
  return static_cast<int64_t>(written);
}
