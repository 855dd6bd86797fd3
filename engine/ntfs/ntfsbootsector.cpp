/*
 * Works on raw bytes alone; the two cluster conversions undo each other for powers of two from 1
 * to 4096.
 */
#include "engine/ntfs/ntfsbootsector.h"

#include <bit>
#include <cstring>

bool IsNTFSBootSector(const uint8_t* sector, size_t length) {
  if (!sector || length < 512) return false;
  if (sector[510] != 0x55 || sector[511] != 0xAA || sector[0] != 0xEB) return false;
  if (std::memcmp(sector + 3, "NTFS    ", 8) != 0) return false;
  // Little-endian: bytes 00 02 give 512.
  const uint16_t bps = static_cast<uint16_t>(sector[11] | (sector[12] << 8));
  return bps == 512 || bps == 1024 || bps == 2048 || bps == 4096 || bps == 8192;
}

namespace {
// The largest cluster, in sectors, that the byte can name as a power of two.
constexpr uint32_t kMaxClusterShift = 12;
}  // namespace

uint32_t NTFSSectorsPerCluster(uint8_t value) {
  if (value <= 128) return value;
  // 244 gives shift 12, so 4096 sectors; 129 would give 127, and shifting a 32-bit value that far
  // is undefined, hence the bound below.
  const uint32_t shift = 256u - value;
  return shift <= kMaxClusterShift ? uint32_t{1} << shift : 0;
}

uint8_t NTFSSectorsPerClusterByte(uint32_t sectorsPerCluster) {
  if (!std::has_single_bit(sectorsPerCluster) || sectorsPerCluster > (uint32_t{1} << kMaxClusterShift)) return 0;
  if (sectorsPerCluster <= 128) return static_cast<uint8_t>(sectorsPerCluster);
  // 256 sectors have 8 trailing zero bits, giving 248, which decodes back to 1 << 8.
  return static_cast<uint8_t>(256u - static_cast<uint32_t>(std::countr_zero(sectorsPerCluster)));
}
