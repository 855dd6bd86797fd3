// The FAT analyser: the record, sector and FAT-entry tests that the FAT
// drive, its folders and the lost-volume scan share. The tests here need no
// scan state; the scan itself builds on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TFATdrive;

// The kind of a FAT entry value.
enum TFATEntryKind : uint8_t { fekUsed = 1, fekFree = 2, fekBad = 4, fekEndOfChain = 8 };

// FAT types as the drive keeps them.
enum TFATType : uint8_t { ftFAT12 = 1, ftFAT16 = 2, ftFAT32 = 3 };

class TFATAnalyser {
 public:
  // The kind of a FAT entry of that type (any other type: free for 0, else
  // used).
  static TFATEntryKind ClassifyFATEntry(uint8_t fatType, uint32_t value);
  // True for a sector that ends in 0x55 0xAA, begins with the short jump 0xEB
  // and gives 512, 1024, 2048, 4096 or 8192 bytes per sector; false when
  // length is below 512.
  static bool IsBootSector(const uint8_t* sector, size_t length);
  // The 8.3 name of 11 name bytes: base and extension without blanks, joined
  // by "." when the extension is not empty; bytes decoded as CP1252.
  static std::u16string FormatShortName(const uint8_t* name11);
  // The 11 bytes without any blank, decoded as CP1252.
  static std::u16string FormatLabel(const uint8_t* name11);
  // The plausibility test of a folder record (record: 32 bytes). Long-name
  // records and all-zero records pass at once.
  static bool IsValidDirEntry(const uint8_t* record, uint32_t highestCluster);
  // True when the buffer's first 16 records (only whole ones within length)
  // all look like folder records; the dot names pass here and a file size
  // may not exceed largestSize. False when the first record begins with 0.
  static bool IsDirectorySector(const uint8_t* buffer, size_t length, uint64_t largestSize, uint32_t highestCluster);
  // True when the first two records of the cluster are the folders "." and
  // ".."; parentCluster receives the cluster of "..". Reads through drive.
  bool IsDotDirectory(TFATdrive& drive, uint32_t cluster, uint32_t& parentCluster, uint32_t sector);
  // True when the first sector of the cluster (cluster 0: the given sector of
  // the fixed root region) passes IsDirectorySector; false when it cannot be
  // read.
  bool IsDirectoryCluster(TFATdrive& drive, uint32_t cluster, uint32_t sector);

 private:
  static bool CheckRecord(const uint8_t* record, uint32_t highestCluster, bool allowDot, uint64_t largestSize);
};
