// The NTFS boot-sector test, which needs nothing of a mounted volume: drive
// detection and the device scans use it to recognise NTFS volumes; and the
// sectors-per-cluster byte, which counts sectors up to 128 and stores larger
// clusters as a negative power of two (0xF4: 2^12 sectors).
#pragma once

#include <cstddef>
#include <cstdint>

// True for a sector that ends in 0x55 0xAA, begins with the short jump 0xEB,
// names "NTFS    " as its OEM name (bytes 3 to 10) and gives 512, 1024,
// 2048, 4096 or 8192 bytes per sector; false when length is below 512.
bool IsNTFSBootSector(const uint8_t* sector, size_t length);

// The sectors per cluster that the boot sector's byte 13 gives: the value
// itself up to 128; above, 2 to the power 256 - value when that power is at
// most 12 (clusters of up to 2 MiB with 512-byte sectors); else 0 (not
// usable).
uint32_t NTFSSectorsPerCluster(uint8_t value);
// The byte 13 that stands for sectorsPerCluster (a power of two from 1 to
// 4096); 0 for any other number.
uint8_t NTFSSectorsPerClusterByte(uint32_t sectorsPerCluster);
