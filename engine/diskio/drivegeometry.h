// The geometry records that the physical-disk object (TPDiskIO) and the
// logical-drive object (TLDiskIO) fill for device detection: media class,
// removable flag, heads, cylinders, sectors per track, bytes per sector, the
// sector count and copies of the system's DISK_GEOMETRY and, for logical
// drives, PARTITION_INFORMATION records.
#pragma once

#include <cstdint>

#include "platform/diskrecords.h"

enum TMediaClass : uint16_t {
  mcUnknown = 0,
  mcFloppy = 1,
  mcRemovable = 2,
  mcFixed = 3,
  mcCdDvd = 4,
};

// The fields both records share.
struct TGeometryFields {
  uint16_t MediaClass = mcUnknown;
  uint8_t Removable = 0;       // the medium is removable
  uint32_t Heads = 0;          // tracks per cylinder
  uint32_t Cylinders = 0;
  uint32_t SectorsPerTrack = 0;
  uint32_t BytesPerSector = 0;
};

// The record of a physical disk (TPDiskIO); its sector count is 64-bit.
struct TDriveGeometry : TGeometryFields {
  int64_t TotalSectors = 0;
  DiskGeometryRecord DiskGeometry;
};

// The record of a logical drive (TLDiskIO); its sector count is 32-bit.
struct TLDriveGeometry : TGeometryFields {
  uint32_t TotalSectors = 0;
  DiskGeometryRecord DiskGeometry;
  PartitionInfoRecord PartitionInfo;
};

// Sets the media class and removable flag from a DISK_GEOMETRY media type:
// 0 unknown; 11 removable disk (removable); 12 fixed disk; any other type up
// to 22 floppy disk (removable); above 22 unknown, not removable.
void SetMediaClassFromType(uint32_t mediaType, TGeometryFields& g);

// Copies heads, cylinders, sectors per track and bytes per sector from a
// DISK_GEOMETRY record; cylinders that do not fit 32 bits are clamped (with
// a warning logged under the name who).
void TakeDiskGeometry(const DiskGeometryRecord& dg, TGeometryFields& g, const char* who);

// value when it fits 32 bits; otherwise logs "<who>: warning: <what> <value>
// does not fit 32 bits, clamped to 4294967295" (level 1) and returns the
// largest 32-bit value.
uint32_t ClampTo32(uint64_t value, const char* who, const char* what);

// log2 of a sector size that is a power of two from 128 to 65536; -1 for
// any other size.
int SectorShiftOf(uint32_t bytesPerSector);
