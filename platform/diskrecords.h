// The disk description records that sector I/O keeps and sessions store,
// laid out as the Windows DISK_GEOMETRY (24 bytes) and PARTITION_INFORMATION
// (32 bytes) records, and the rules that synthesize them for Linux devices:
// 255 heads and 63 sectors per track for disks, the standard formats for
// floppies, 64 heads and 32 sectors of 2048 bytes for optical drives.
#pragma once

#include <cstdint>

// Media types of DISK_GEOMETRY (the floppy formats are 1 to 10 and 13 to 22).
enum MediaTypeValue : uint32_t {
  mtUnknown = 0,
  mtF5_1Pt2_512 = 1,
  mtF3_1Pt44_512 = 2,
  mtF3_2Pt88_512 = 3,
  mtF3_720_512 = 5,
  mtF5_360_512 = 6,
  mtF5_320_512 = 7,
  mtF5_180_512 = 9,
  mtF5_160_512 = 10,
  mtRemovableMedia = 11,
  mtFixedMedia = 12,
};

struct DiskGeometryRecord {
  int64_t Cylinders = 0;
  uint32_t MediaType = mtUnknown;
  uint32_t TracksPerCylinder = 0;
  uint32_t SectorsPerTrack = 0;
  uint32_t BytesPerSector = 0;
};
static_assert(sizeof(DiskGeometryRecord) == 24);

struct PartitionInfoRecord {
  int64_t StartingOffset = 0;   // bytes
  int64_t PartitionLength = 0;  // bytes
  uint32_t HiddenSectors = 0;   // sectors before the partition
  uint32_t PartitionNumber = 0;
  uint8_t PartitionType = 0;    // MBR type byte, 0 when unknown
  uint8_t BootIndicator = 0;
  uint8_t RecognizedPartition = 0;
  uint8_t RewritePartition = 0;
};
static_assert(sizeof(PartitionInfoRecord) == 32);

// The geometry of a hard or removable disk of the given length: 255 heads,
// 63 sectors per track, cylinders = length / (255 x 63 x bytes per sector)
// rounded down, media type 11 (removable) or 12 (fixed).
DiskGeometryRecord SynthesizeDiskGeometry(uint64_t lengthBytes, uint32_t bytesPerSector, bool removable);

// The geometry of a floppy medium of the given length: the standard format
// of that size, or the 1.44 MB layout (2 heads, 18 sectors per track) with as
// many cylinders as the length holds when no standard format matches.
DiskGeometryRecord SynthesizeFloppyGeometry(uint64_t lengthBytes);

// The geometry of an optical disc of the given length: 64 heads, 32 sectors
// per track, 2048 bytes per sector, media type 11.
DiskGeometryRecord SynthesizeOpticalGeometry(uint64_t lengthBytes);
