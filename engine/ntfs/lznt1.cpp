#include "engine/ntfs/lznt1.h"

int64_t DecompressLZNT1(std::span<const uint8_t>, std::span<uint8_t>) { return -1; }
