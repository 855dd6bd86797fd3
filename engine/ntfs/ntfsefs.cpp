/*
 * Builds the fixed parts of a raw EFS backup as byte vectors and does no file access itself. The
 * prologue is written once, then one block header per chunk in index order, each followed directly
 * by that chunk's data. Numbers are split into bytes by shifting, so the layout depends on neither
 * the host's byte order nor struct padding.
 */
#include "engine/ntfs/ntfsefs.h"

#include <algorithm>
#include <string_view>

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Overwrites in place: out must already hold at + 4 bytes, since nothing here grows it.
void PutAt32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutAt64(std::vector<uint8_t>& out, size_t at, uint64_t value) {
  for (int i = 0; i < 8; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// An ASCII text as UTF-16LE.
void PutWide(std::vector<uint8_t>& out, std::string_view text) {
  for (char c : text) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(0);
  }
}

void PutZeros(std::vector<uint8_t>& out, size_t count) { out.insert(out.end(), count, 0); }

}  // namespace

bool IsSoundEfsValue(std::span<const uint8_t> efs) {
  if (efs.size() < 4) return false;
  const uint32_t stored = static_cast<uint32_t>(efs[0]) | (static_cast<uint32_t>(efs[1]) << 8) |
                          (static_cast<uint32_t>(efs[2]) << 16) | (static_cast<uint32_t>(efs[3]) << 24);
  return stored == efs.size();
}

std::vector<uint8_t> EfsBackupPrologue(std::span<const uint8_t> efs) {
  std::vector<uint8_t> out;
  // The parts in order: file header 20, stream header 30, block header 16 plus the value, data
  // stream header 42. The 30, size + 16 and 42 written below are the lengths of their parts, each
  // counting its own four bytes.
  out.reserve(20 + 30 + 16 + efs.size() + 42);
  // File header.
  Put32(out, 0x00000100);
  PutWide(out, "ROBS");
  PutZeros(out, 8);
  // Metadata stream header, named by the two bytes 0x10 0x19.
  Put32(out, 30);
  PutWide(out, "NTFS");
  PutZeros(out, 12);
  Put32(out, 2);
  out.push_back(0x10);
  out.push_back(0x19);
  // Metadata block header and the metadata.
  Put32(out, static_cast<uint32_t>(efs.size() + 16));
  PutWide(out, "GURE");
  PutZeros(out, 4);
  out.insert(out.end(), efs.begin(), efs.end());
  // Data stream header.
  Put32(out, 42);
  PutWide(out, "NTFS");
  PutZeros(out, 12);
  Put32(out, 14);
  PutWide(out, "::$DATA");
  return out;
}

std::vector<uint8_t> EfsBlockHeader(uint32_t chunkBytes, uint64_t chunkIndex, int64_t fileSize) {
  std::vector<uint8_t> out(kEfsBlockHeaderBytes, 0);
  const uint64_t start = chunkIndex * kEfsChunkBytes;
  const uint64_t size = static_cast<uint64_t>(std::max<int64_t>(fileSize, 0));
  // For a file of 70000 bytes, chunk 1 starts at 65536; with chunkBytes 4608 only 4464 bytes are
  // valid, the rest is cipher padding.
  const uint64_t valid = start >= size ? 0 : std::min<uint64_t>(chunkBytes, size - start);
  PutAt32(out, 0, chunkBytes + kEfsBlockHeaderBytes);
  for (size_t i = 0; i < 4; ++i) out[4 + 2 * i] = static_cast<uint8_t>("GURE"[i]);
  PutAt64(out, 16, start);
  PutAt32(out, 24, 454);
  PutAt32(out, 28, static_cast<uint32_t>(valid));
  PutAt32(out, 32, static_cast<uint32_t>(valid));
  const uint8_t mark[8] = {0x00, 0x00, 0x10, 0x10, 0x09, 0x01, 0x01, 0x00};
  std::copy(std::begin(mark), std::end(mark), out.begin() + 36);
  PutAt32(out, 44, chunkBytes);
  return out;
}
