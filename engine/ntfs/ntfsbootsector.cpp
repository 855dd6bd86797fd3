#include "engine/ntfs/ntfsbootsector.h"

#include <cstring>

bool IsNTFSBootSector(const uint8_t* sector, size_t length) {
  if (!sector || length < 512) return false;
  if (sector[510] != 0x55 || sector[511] != 0xAA || sector[0] != 0xEB) return false;
  if (std::memcmp(sector + 3, "NTFS    ", 8) != 0) return false;
  const uint16_t bps = static_cast<uint16_t>(sector[11] | (sector[12] << 8));
  return bps == 512 || bps == 1024 || bps == 2048 || bps == 4096 || bps == 8192;
}
