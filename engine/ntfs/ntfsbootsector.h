// The NTFS boot-sector test, which needs nothing of a mounted volume: drive
// detection and the device scans use it to recognise NTFS volumes.
#pragma once

#include <cstddef>
#include <cstdint>

// True for a sector that ends in 0x55 0xAA, begins with the short jump 0xEB,
// names "NTFS    " as its OEM name (bytes 3 to 10) and gives 512, 1024,
// 2048, 4096 or 8192 bytes per sector; false when length is below 512.
bool IsNTFSBootSector(const uint8_t* sector, size_t length);
