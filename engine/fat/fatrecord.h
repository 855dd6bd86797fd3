// A 32-byte FAT folder record with typed access to its fields: short entries
// (name, attributes, times, first cluster, size) and long-name entries.
#pragma once

#include <cstdint>
#include <cstring>

constexpr uint8_t kFATAttrReadOnly = 0x01;
constexpr uint8_t kFATAttrVolumeLabel = 0x08;
constexpr uint8_t kFATAttrDirectory = 0x10;
constexpr uint8_t kFATAttrLongName = 0x0F;
// First name byte of a deleted record, and of a record ending its folder.
constexpr uint8_t kFATDeletedMark = 0xE5;
// First name byte that stands for a real 0xE5.
constexpr uint8_t kFATE5Escape = 0x05;
// The place on the volume of the record of a folder that has none: top
// folders and folders made otherwise.
constexpr uint64_t kNoFolderRecord = UINT64_MAX;

struct TFATRecord {
  static constexpr size_t kSize = 32;
  uint8_t Bytes[kSize] = {};

  uint8_t Attr() const { return Bytes[11]; }
  uint16_t CreatedTime() const { return U16(14); }
  uint16_t CreatedDate() const { return U16(16); }
  uint16_t AccessedDate() const { return U16(18); }
  uint16_t HighCluster() const { return U16(20); }
  uint16_t ModifiedTime() const { return U16(22); }
  uint16_t ModifiedDate() const { return U16(24); }
  uint16_t LowCluster() const { return U16(26); }
  uint32_t Cluster() const { return (static_cast<uint32_t>(HighCluster()) << 16) | LowCluster(); }
  uint32_t FileSize() const { return static_cast<uint32_t>(U16(28)) | (static_cast<uint32_t>(U16(30)) << 16); }
  bool IsDeleted() const { return Bytes[0] == kFATDeletedMark; }
  bool IsEnd() const { return Bytes[0] == 0; }
  // A long-name record: attribute 0x0F and 0 in the cluster word.
  bool IsLongName() const { return Attr() == kFATAttrLongName && LowCluster() == 0; }
  bool IsZero() const {
    for (uint8_t b : Bytes)
      if (b) return false;
    return true;
  }
  // Long-name records: the order byte and the short-name checksum.
  uint8_t Order() const { return Bytes[0]; }
  uint8_t Checksum() const { return Bytes[13]; }
  // The 13 UTF-16 characters of a long-name record.
  void LongNameChars(char16_t out[13]) const {
    static constexpr int kAt[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    for (int i = 0; i < 13; ++i) out[i] = static_cast<char16_t>(U16(kAt[i]));
  }
  // The checksum that the long-name records of a short record carry.
  uint8_t ShortNameChecksum() const {
    uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + Bytes[i]);
    return sum;
  }

 private:
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(Bytes[at] | (Bytes[at + 1] << 8)); }
};
