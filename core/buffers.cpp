/*
 * Compares, byte-swaps and hex-codes raw buffers and sorts text lists. Both hex writers share one
 * helper and differ only in the blank before each byte, while the decoder turns digit pairs back
 * into bytes. No function keeps state between calls, and the caller owns each buffer.
 */
#include "core/buffers.h"

#include <algorithm>

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Hex(const void* buffer, size_t count, bool blank) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  std::string out;
  out.reserve(count * (blank ? 3 : 2));
  for (size_t i = 0; i < count; ++i) {
    if (blank) out += ' ';
    out += kHex[p[i] >> 4];
    out += kHex[p[i] & 0x0F];
  }
  return out;
}

}  // namespace

bool CompareBuffers(const void* p, const void* q, size_t lengthP, size_t lengthQ) {
  return lengthP == lengthQ && SameBytes(p, q, lengthP);
}

// The length is tested first because memcmp must not be given null pointers, even for zero bytes.
bool SameBytes(const void* p, const void* q, size_t length) { return length == 0 || std::memcmp(p, q, length) == 0; }

size_t CountDiffBytes(const void* p, const void* q, size_t n) {
  const auto* a = static_cast<const uint8_t*>(p);
  const auto* b = static_cast<const uint8_t*>(q);
  size_t diff = 0;
  for (size_t i = 0; i < n; ++i) diff += a[i] != b[i];
  return diff;
}

uint32_t SwapEndian32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

// 0x11223344 gives 0x11224433.
uint32_t SwapEndian16(uint32_t v) { return (v & 0xFFFF0000u) | ((v & 0xFFu) << 8) | ((v >> 8) & 0xFFu); }

std::string BytesToHexStr(const void* buffer, size_t count) { return Hex(buffer, count, true); }
std::string BytesToHex(const void* buffer, size_t count) { return Hex(buffer, count, false); }

size_t HexToBytes(std::string_view hex, void* buffer, size_t bufferSize) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t n = std::min(hex.size() / 2, bufferSize);
  for (size_t i = 0; i < n; ++i) {
    // A bad digit in either half zeroes the byte but keeps its place: "0AZZ1" writes 0A 00 and
    // returns 2.
    int hi = HexValue(hex[2 * i]), lo = HexValue(hex[2 * i + 1]);
    out[i] = hi < 0 || lo < 0 ? 0 : static_cast<uint8_t>(hi << 4 | lo);
  }
  return n;
}

void SortStringList(std::vector<std::string>& list) {
  // The stated return type keeps the key a reference; a deduced one would copy both strings at
  // each comparison.
  SortStringList(list, [](const std::string& s) -> const std::string& { return s; });
}
