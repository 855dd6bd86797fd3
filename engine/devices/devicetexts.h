// Helpers for the devices' user-visible texts: filling the placeholders of a
// translated text without printf (a translation is data, not a format), and
// the size shown after a device's name.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// Replaces the placeholders %s, %d, %D and %f of text, in order, by values;
// "%%" becomes "%". Placeholders beyond the values, and any other "%"
// sequence, stay as they are.
std::u16string FillPlaceholders(const std::u16string& text, std::initializer_list<std::u16string> values);

// The size of totalSec sectors of bytesPerSector bytes with two decimals:
// in KB below 1000 KB, else in GB from 1000 MB on, else in MB
// ("500.00 KB", "976.56 MB", "2.00 GB").
std::u16string DeviceSizeText(int64_t totalSec, uint32_t bytesPerSector);
