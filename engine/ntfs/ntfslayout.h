// The on-disk structures of NTFS as this program reads them: MFT ("FILE")
// records with their update-sequence fix-up, attribute headers, attribute
// lists, file-name and standard-information values. Pure parsing over byte
// buffers, with every structure tested to lie inside its buffer before it is
// read: nothing here reads a device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Attribute types.
enum TNTFSAttrType : uint32_t {
  atStandardInformation = 0x10,
  atAttributeList = 0x20,
  atFileName = 0x30,
  atVolumeName = 0x60,
  atVolumeInformation = 0x70,
  atData = 0x80,
  atIndexRoot = 0x90,
  atIndexAllocation = 0xA0,
  atBitmap = 0xB0,
  atLoggedUtilityStream = 0x100,
  atEnd = 0xFFFFFFFF,
};

// Attribute flags.
constexpr uint16_t kAttrCompressed = 0x0001;
constexpr uint16_t kAttrEncrypted = 0x4000;

// File-name name spaces.
enum TNTFSNameSpace : uint8_t { nsPOSIX = 0, nsWin32 = 1, nsDOS = 2, nsWin32AndDOS = 3 };

// The file-name flag of a folder.
constexpr uint32_t kFileNameIsFolder = 0x10000000;

// The record number (low 48 bits) of an MFT reference; the sequence number
// in the top 16 bits is dropped.
constexpr uint64_t MFTRecordNumber(uint64_t reference) { return reference & 0xFFFFFFFFFFFFull; }
// The sequence number (top 16 bits) of an MFT reference.
constexpr uint16_t MFTSequenceNumber(uint64_t reference) { return static_cast<uint16_t>(reference >> 48); }

// Applies the update-sequence fix-up to a record or index block of size
// bytes in place (strides of 512 bytes). A sequence array that does not lie
// inside the buffer, or a count below 2, leaves the buffer unchanged. The
// sequence number is not compared: a torn record is used as it is. Returns
// whether the fix-up was applied.
bool ApplyFixup(uint8_t* data, size_t size);

// One attribute header, read from a record and tested to lie inside it:
// Offset and Length (at least 24 bytes resident, 64 non-resident) lie inside
// the record, and so do the name and, for a resident attribute, the value.
struct TNTFSAttr {
  size_t Offset = 0;  // of the header within the record
  uint32_t Type = 0;
  uint32_t Length = 0;
  bool NonResident = false;
  uint16_t Flags = 0;
  std::u16string Name;
  // Resident.
  uint32_t ValueLength = 0;
  uint16_t ValueOffset = 0;  // from the header
  // Non-resident.
  int64_t FirstVcn = 0;
  int64_t LastVcn = 0;
  uint16_t RunOffset = 0;  // from the header
  uint16_t CompressionUnit = 0;  // log2 of clusters per unit; 0 when not compressed
  int64_t AllocatedSize = 0;
  int64_t RealSize = 0;
  int64_t InitializedSize = 0;  // bytes written; past them the data reads as zeros

  // The data size: real size when non-resident, value length when resident.
  int64_t DataSize() const { return NonResident ? RealSize : ValueLength; }
  // The bytes of the data that were written (the valid data length): the
  // initialized size, at most the data size; the data size when the field
  // is damaged (negative) or the attribute is resident.
  int64_t ValidDataSize() const {
    return NonResident && InitializedSize >= 0 && InitializedSize < RealSize ? InitializedSize : DataSize();
  }
  // The allocated size, or the value length of a resident attribute.
  int64_t AllocSize() const { return NonResident ? AllocatedSize : ValueLength; }
  // The resident value, or the run list of a non-resident attribute, as a
  // view into record (which must be the buffer the attribute was read from).
  std::span<const uint8_t> Value(std::span<const uint8_t> record) const;
  std::span<const uint8_t> RunList(std::span<const uint8_t> record) const;
};

// Walks the attribute headers of a record from its first-attribute offset
// (record bytes 20..21): ends at type 0xFFFFFFFF, a length of 0, a length
// below the header's size (24 bytes resident, 64 non-resident), a header
// that does not lie inside the record or after as many headers as the record
// can hold. A header of sound length whose name, value or run list does not
// lie inside it, or whose VCNs or sizes are negative, is passed over.
class TNTFSAttrWalker {
 public:
  explicit TNTFSAttrWalker(std::span<const uint8_t> record);
  // The next attribute; nullopt at the end.
  std::optional<TNTFSAttr> Next();
  // After the end: whether a header was passed over or the walk ended
  // elsewhere than at the end marker (the record is damaged).
  bool Damaged() const { return damaged_; }

 private:
  std::span<const uint8_t> record_;
  size_t offset_ = 0;
  size_t steps_ = 0;
  bool damaged_ = false;
  bool done_ = false;
};

// Whether the walk of the record's attribute headers meets damage (see
// TNTFSAttrWalker::Damaged).
bool AttributesDamaged(std::span<const uint8_t> record);

// The occurrence-th attribute (from 0) of type with the name in the record;
// an empty name matches only unnamed attributes. Names compare as the
// volume stores them, ignoring ASCII case ("$BAD" finds "$Bad").
std::optional<TNTFSAttr> FindAttributeSimple(std::span<const uint8_t> record, uint32_t type, int occurrence,
                                             const std::u16string& name = std::u16string());

// One entry of an attribute list.
struct TNTFSAttrListEntry {
  uint32_t Type = 0;
  std::u16string Name;
  int64_t FirstVcn = 0;
  uint64_t Reference = 0;  // MFT reference of the record holding the attribute
};

// The entries of an attribute list's value, in order; a broken entry ends
// the list (the entries before it stay).
std::vector<TNTFSAttrListEntry> ParseAttributeList(std::span<const uint8_t> value);

// A file-name value (also the key of every folder index entry).
struct TNTFSFileName {
  uint64_t ParentReference = 0;
  uint64_t CreationTime = 0;      // FILETIME, UTC
  uint64_t ModificationTime = 0;  // FILETIME, UTC
  uint64_t AccessTime = 0;        // FILETIME, UTC
  int64_t AllocatedSize = 0;
  int64_t RealSize = 0;
  uint32_t Flags = 0;
  uint8_t NameSpace = 0;
  std::u16string Name;
  bool IsFolder() const { return (Flags & kFileNameIsFolder) != 0; }
};

// Parses a file-name value; nullopt when the value is shorter than 66 bytes
// plus twice the name length.
std::optional<TNTFSFileName> ParseFileName(std::span<const uint8_t> value);

// A standard-information value.
struct TNTFSStandardInfo {
  uint64_t CreationTime = 0;
  uint64_t ModificationTime = 0;
  uint64_t AccessTime = 0;
  uint32_t Attributes = 0;
};
// nullopt when the value is shorter than 36 bytes.
std::optional<TNTFSStandardInfo> ParseStandardInfo(std::span<const uint8_t> value);

// The file-name value of the record to list it by: the first of name space
// Win32 or Win32+DOS, else the first POSIX one, else the first DOS one;
// nullopt when the record holds none.
std::optional<TNTFSFileName> FindFileNameAttribute(std::span<const uint8_t> record);
// The first file-name value of that name space; nullopt when none.
std::optional<TNTFSFileName> FindAttributeFileNameByType(std::span<const uint8_t> record, uint8_t nameSpace);

// The MFT record header fields used.
struct TNTFSRecordHeader {
  uint16_t SequenceNumber = 0;
  uint16_t Flags = 0;  // 0x01 in use, 0x02 folder
  uint64_t BaseReference = 0;
};
// True when the record begins with "FILE".
bool IsFileRecord(std::span<const uint8_t> record);
// nullopt when the record is shorter than 48 bytes.
std::optional<TNTFSRecordHeader> ParseRecordHeader(std::span<const uint8_t> record);

// Little-endian readers; the caller has checked the bounds.
inline uint16_t GetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t GetLE64(const uint8_t* p) { return GetLE32(p) | (static_cast<uint64_t>(GetLE32(p + 4)) << 32); }
