// Little-endian field access for the DBX reader's raw object buffers.
#pragma once

#include <cstdint>

inline uint32_t DbxU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
