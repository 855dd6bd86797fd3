// The on-disc structures of ISO 9660 and Joliet that the CD drive reads:
// volume descriptors and directory records. Every function takes the bytes
// together with how many of them the caller holds and never reads past
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/model/itemtime.h"

constexpr uint32_t kIsoSectorSize = 2048;
// The bytes of a volume descriptor that the drive keeps.
constexpr size_t kVolumeDescriptorCopy = 2008;
// The smallest directory record (an identifier of one byte).
constexpr uint32_t kMinDirectoryRecord = 34;
// A record is copied into a block of this size before it is examined.
constexpr size_t kDirectoryRecordBlock = 255;

enum TIsoDescriptorType : uint8_t {
  vdBoot = 0,
  vdPrimary = 1,
  vdSupplementary = 2,
  vdPartition = 3,
  vdTerminator = 255,
};

// File flags of a directory record.
enum TIsoFileFlags : uint8_t { iffHidden = 0x01, iffDirectory = 0x02, iffMultiExtent = 0x80 };

// True when bytes 1 to 5 of the sector are "CD001" (size at least 6).
bool IsVolumeDescriptor(const uint8_t* sector, size_t size);
// True for a supplementary descriptor (type 2) whose escape sequence (bytes
// 88 to 90) names a Joliet level: "%/@", "%/C" or "%/E".
bool IsJolietDescriptor(const uint8_t* descriptor, size_t size);
// The folder name of a descriptor type (0 to 3); empty for any other type.
const char* VolumeFolderName(uint8_t type);
// The root directory's extent (bytes 158-161) and data length (166-169) of a
// descriptor; false when size does not reach them.
bool DescriptorRoot(const uint8_t* descriptor, size_t size, uint32_t& extent, uint32_t& length);

// A directory record as read.
struct TIsoDirRecord {
  uint8_t Length = 0;
  uint32_t Extent = 0;
  uint32_t DataLength = 0;
  uint8_t Date[7] = {};  // years since 1900, month, day, hour, minute, second, GMT offset
  uint8_t Flags = 0;
  uint8_t IdLength = 0;
  const uint8_t* Identifier = nullptr;  // points into the caller's bytes
  bool IsDirectory() const { return (Flags & iffDirectory) != 0; }
  bool IsMultiExtent() const { return (Flags & iffMultiExtent) != 0; }
};

// Reads the record at data (available bytes from there to the end of what
// was read). False when the record does not fit available, is shorter than
// 33 + its identifier, or fails the validity test: the two copies of the
// extent, the data length and the volume sequence number agree, the length
// is not 0, month at most 12, day at most 31, hour at most 23, minute and
// second at most 59. A date of zeros (none recorded) and any GMT offset
// pass.
bool ReadDirectoryRecord(const uint8_t* data, size_t available, TIsoDirRecord& record);
// True for the "." and ".." records (an identifier of one byte 0 or 1).
inline bool IsDotRecord(const TIsoDirRecord& record) {
  return record.IdLength == 1 && record.Identifier && (record.Identifier[0] == 0 || record.Identifier[0] == 1);
}
// True when an identifier without a known descriptor looks like UCS-2: an
// even length and a 0 byte at some even position.
bool LooksLikeUnicodeIdentifier(const uint8_t* id, size_t length);
// The item name of an identifier: UCS-2 big-endian when unicode, else 8-bit
// text (UTF-8 when valid, else Latin-1). A ";" anywhere but the last place
// ends the name; trailing dots are dropped (the separator of an empty
// extension); characters not allowed in file names are replaced. May be
// empty.
std::u16string IsoIdentifierName(const uint8_t* id, size_t length, bool unicode);
// The time of a recording date (the GMT offset is not applied: the time
// is shown and set as the disc records it); 0 when its fields form no
// date, as an unrecorded date of zeros.
TItemTime IsoRecordTime(const uint8_t* date);
// The DOS date and time words of a recording date; 0 when it has none or
// its year lies outside 1980-2107.
void IsoDateToDos(const uint8_t* date, uint16_t& dosDate, uint16_t& dosTime);
