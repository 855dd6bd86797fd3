// The kinds of volume drive detection tells apart, how each is recognised
// (partition type, the file-system name the system reports, the boot-sector
// tests) and the one place that turns a kind into a drive object. A file
// system that gains a drive class plugs in at CreateDriveOfKind and
// KindOfDrive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/model/customdrive.h"

enum class TVolumeKind : uint8_t { Unknown, FAT, NTFS, CDFS, Raw };

// "FAT", "NTFS", "CDFS", "Raw" or "unknown".
const char* VolumeKindName(TVolumeKind kind);

// The kind of a PC partition-table type byte: 0x01, 0x04, 0x06, 0x0B, 0x0C
// and 0x0E are FAT, 0x07 NTFS; every other type is Unknown (extended
// partitions included).
TVolumeKind VolumeKindOfPartitionType(uint8_t type);
// True for the extended-partition types 0x05 and 0x0F.
bool IsExtendedPartitionType(uint8_t type);

// The name the system gives a volume's file system, in upper case, as drive
// detection keeps it: libblkid's "vfat" and "msdos" give "FAT", "ntfs"
// (and "ntfs3") "NTFS", "iso9660" "CDFS", "udf" "UDF"; anything else an empty
// text (unknown).
std::u16string FileSystemNameOfBlkidType(const std::string& blkidType);
// The kind of a known file-system name: contains "NTFS", "FAT", or "CDFS" or
// "UDF"; Unknown otherwise.
TVolumeKind VolumeKindOfFileSystemName(const std::u16string& name);

// The kind that the boot-sector tests give a volume's first sector: NTFS
// (IsNTFSBootSector), else FAT (TFATAnalyser::IsBootSector), else Unknown.
TVolumeKind VolumeKindOfBootSector(const uint8_t* sector, size_t length);

// A new, empty drive object for a volume of that kind; nullptr for Raw
// (raw drives are made by the raw scan) and for Unknown.
std::unique_ptr<TCustomDrive> CreateDriveOfKind(TVolumeKind kind);
// The kind of an existing drive object; Unknown for a class not listed here.
TVolumeKind KindOfDrive(const TCustomDrive& drive);
