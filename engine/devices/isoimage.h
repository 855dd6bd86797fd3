// An ISO image file opened as a device stands for a CD drive holding that
// disc: one session with one data track over the whole image, 2048-byte
// sectors, and the two tables of contents a drive would report for it.
#pragma once

#include <cstdint>
#include <string>

class TDevice;

constexpr uint16_t kIsoImageSectorBytes = 2048;

// True when the file name of path ends in ".iso" (any case).
bool IsIsoImageName(const std::string& path);
// Fills device's TOC (format 0: track 1, data, at sector 0, and the lead-out
// at sectors) and FullTOC (format 2: session 1 with its first and last
// track, its lead-out and track 1), as a drive reports them in LBA and MSF
// forms. Both tables are cleared first.
void FillSingleTrackToc(TDevice& device, uint32_t sectors);
