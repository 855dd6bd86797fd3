// An ISO image file opened as a device stands for a CD drive holding that
// disc: one session with one data track over the whole image, 2048-byte
// sectors, and the two tables of contents a drive would report for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TDevice;

constexpr uint16_t kIsoImageSectorBytes = 2048;

// True when the file name of path ends in ".iso" (any case).
bool IsIsoImageName(const std::string& path);
// Byte offset of the first volume descriptor of an ISO 9660 disc: sector 16
// of 2048 bytes.
constexpr uint64_t kIsoDescriptorOffset = 16 * uint64_t{kIsoImageSectorBytes};
// True when the size bytes at descriptor begin an ISO 9660 volume
// descriptor: type 1 (primary), "CD001", version 1.
bool IsIsoVolumeDescriptor(const uint8_t* descriptor, size_t size);
// Fills device's TOC (format 0: track 1, data, at sector 0, and the lead-out
// at sectors) and FullTOC (format 2: session 1 with its first and last
// track, its lead-out and track 1), as a drive reports them in LBA and MSF
// forms. Both tables are cleared first.
void FillSingleTrackToc(TDevice& device, uint32_t sectors);
