/*
 * Maps the signs of a volume's file system to one kind value, and that kind to a drive object and
 * back. System names take two steps: "udf" becomes u"UDF", which becomes CDFS, which creates a
 * TCDFSDrive. The functions keep no state, and input that nothing matches ends as Unknown, for
 * which no drive is made.
 */
#include "engine/detect/volumekind.h"

#include "engine/cdfs/cdfsdrive.h"
#include "engine/fat/fatanalyser.h"
#include "engine/fat/fatdrive.h"
#include "engine/ntfs/ntfsbootsector.h"
#include "engine/ntfs/ntfsdrive.h"
#include "engine/rawscan/rawdrive.h"

const char* VolumeKindName(TVolumeKind kind) {
  switch (kind) {
    case TVolumeKind::FAT: return "FAT";
    case TVolumeKind::NTFS: return "NTFS";
    case TVolumeKind::CDFS: return "CDFS";
    case TVolumeKind::Raw: return "Raw";
    default: return "unknown";
  }
}

// Type 0x07 is also used for HPFS and exFAT, so NTFS here reflects the table entry, not the
// volume's contents.
TVolumeKind VolumeKindOfPartitionType(uint8_t type) {
  switch (type) {
    case 0x01:
    case 0x04:
    case 0x06:
    case 0x0B:
    case 0x0C:
    case 0x0E: return TVolumeKind::FAT;
    case 0x07: return TVolumeKind::NTFS;
    default: return TVolumeKind::Unknown;
  }
}

bool IsExtendedPartitionType(uint8_t type) { return type == 0x05 || type == 0x0F; }

std::u16string FileSystemNameOfBlkidType(const std::string& blkidType) {
  if (blkidType == "vfat" || blkidType == "msdos") return u"FAT";
  if (blkidType == "ntfs" || blkidType == "ntfs3") return u"NTFS";
  if (blkidType == "iso9660") return u"CDFS";
  if (blkidType == "udf") return u"UDF";
  return std::u16string();
}

// The search is case-sensitive and matches anywhere: u"FAT32" gives FAT, u"ntfs" and an empty name
// give Unknown.
TVolumeKind VolumeKindOfFileSystemName(const std::u16string& name) {
  if (name.find(u"NTFS") != std::u16string::npos) return TVolumeKind::NTFS;
  if (name.find(u"FAT") != std::u16string::npos) return TVolumeKind::FAT;
  if (name.find(u"CDFS") != std::u16string::npos || name.find(u"UDF") != std::u16string::npos) return TVolumeKind::CDFS;
  return TVolumeKind::Unknown;
}

// A sector that passes both tests counts as NTFS, because that test runs first.
TVolumeKind VolumeKindOfBootSector(const uint8_t* sector, size_t length) {
  if (IsNTFSBootSector(sector, length)) return TVolumeKind::NTFS;
  if (TFATAnalyser::IsBootSector(sector, length)) return TVolumeKind::FAT;
  return TVolumeKind::Unknown;
}

std::unique_ptr<TCustomDrive> CreateDriveOfKind(TVolumeKind kind) {
  switch (kind) {
    case TVolumeKind::FAT: return std::make_unique<TFATdrive>();
    case TVolumeKind::NTFS: return std::make_unique<TNTFSdrive>();
    case TVolumeKind::CDFS: return std::make_unique<TCDFSDrive>();
    default: return nullptr;
  }
}

// dynamic_cast also matches derived classes, so a class derived from a listed one needs its own
// test ahead of its base's.
TVolumeKind KindOfDrive(const TCustomDrive& drive) {
  if (dynamic_cast<const TFATdrive*>(&drive)) return TVolumeKind::FAT;
  if (dynamic_cast<const TNTFSdrive*>(&drive)) return TVolumeKind::NTFS;
  if (dynamic_cast<const TCDFSDrive*>(&drive)) return TVolumeKind::CDFS;
  if (dynamic_cast<const TRawDrive*>(&drive)) return TVolumeKind::Raw;
  return TVolumeKind::Unknown;
}
