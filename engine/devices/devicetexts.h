// Helpers for the devices' user-visible texts: the size shown after a
// device's name.
#pragma once

#include <cstdint>
#include <string>

// The size of totalSec sectors of bytesPerSector bytes with two decimals:
// in KB below 1000 KB, else in GB from 1000 MB on, else in MB
// ("500.00 KB", "976.56 MB", "2.00 GB").
std::u16string DeviceSizeText(int64_t totalSec, uint32_t bytesPerSector);
