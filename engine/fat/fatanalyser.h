// The FAT analyser: the record, sector and FAT-entry tests that the FAT
// drive, its folders and the lost-volume scan share, and the lost-volume
// scan itself (fatlostvolumes.cpp, fatlostfolders.cpp): handed every sector
// of a device, it collects first sectors of FATs and folder sectors and
// rebuilds from them FAT drives whose boot sectors are gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/fat/fatbootsector.h"

class TDevice;
class TDriveList;
class TFATdrive;
class TStatusDialog;
struct TFATScanState;
struct TLostFAT;
struct TPendingFATDrive;

// The kind of a FAT entry value.
enum TFATEntryKind : uint8_t { fekUsed = 1, fekFree = 2, fekBad = 4, fekEndOfChain = 8 };

// FAT types as the drive keeps them.
enum TFATType : uint8_t { ftFAT12 = 1, ftFAT16 = 2, ftFAT32 = 3 };

// The program options the lost-volume scan reads.
struct TFATLostVolumeOptions {
  // With more rebuilt drives than this, those whose Root holds fewer than
  // RemoveRootDirChildrenCountLess items are dropped.
  int32_t RemoveIfDrvCountGreater = 128;
  int32_t RemoveRootDirChildrenCountLess = 32;
  // Merge the found folders of a rebuilt drive into one tree.
  bool RebuildFolderStruc = true;
};

// The values used while the main window has no options object (tests and
// tools set them); they start at the options' defaults.
extern TFATLostVolumeOptions FATLostVolumeOptions;
// The current values: those of the main window's options object, or
// FATLostVolumeOptions while there is none.
TFATLostVolumeOptions GetFATLostVolumeOptions();

class TFATAnalyser {
 public:
  TFATAnalyser();
  ~TFATAnalyser();
  TFATAnalyser(const TFATAnalyser&) = delete;
  TFATAnalyser& operator=(const TFATAnalyser&) = delete;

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
  // The 8.3 name of a short record (32 bytes) as it is shown: base or
  // extension in lower case where the record's case byte (offset 12: 0x08
  // base, 0x10 extension) says so, as Windows writes names like "boot.ini".
  static std::u16string FormatRecordName(const uint8_t* record);
  // The 11 bytes without any blank, decoded as CP1252.
  static std::u16string FormatLabel(const uint8_t* name11);
  // The test of a record read from a folder (record: 32 bytes): name bytes,
  // cluster and attributes. Its times do not count: a file with a date no
  // calendar has is still a file. Long-name records and all-zero records
  // pass at once.
  static bool IsValidDirEntry(const uint8_t* record, uint32_t highestCluster);
  // True for a DOS time word of at most 23:59:58 and a DOS date word with a
  // day and a month of 1 to 12; 0 (no time, no date) passes.
  static bool IsValidTime(uint16_t time);
  static bool IsValidDate(uint16_t date);
  // True when the buffer's first 16 records (only whole ones within length)
  // all look like folder records, times included; the dot names pass here
  // and a file size may not exceed largestSize. False when the first record
  // begins with 0.
  static bool IsDirectorySector(const uint8_t* buffer, size_t length, uint64_t largestSize, uint32_t highestCluster);
  // True when the first two records of the cluster are the folders "." and
  // ".."; parentCluster receives the cluster of "..". Reads through drive.
  bool IsDotDirectory(TFATdrive& drive, uint32_t cluster, uint32_t& parentCluster, uint32_t sector);
  // True when the first sector of the cluster (cluster 0: the given sector of
  // the fixed root region) passes IsDirectorySector; false when it cannot be
  // read.
  bool IsDirectoryCluster(TFATdrive& drive, uint32_t cluster, uint32_t sector);
  // True when a folder read as consecutive clusters may go on into cluster:
  // its first sector looks like a folder sector and does not begin another
  // folder with its own "." record.
  bool ContinuesFolder(TFATdrive& drive, uint32_t cluster);
  // True when exactly one of the records of one cluster's worth from cluster
  // and sector (read as consecutive sectors, not through the FAT; a failed
  // read ends them) is a volume label (IsLabelRecord).
  bool HasSingleLabelRecord(TFATdrive& drive, uint32_t cluster, uint32_t sector);
  // True when the folder at cluster and sector lists no live entry behind
  // its "." and ".." records (read as consecutive sectors).
  bool IsEmptyDotFolder(TFATdrive& drive, uint32_t cluster, uint32_t sector);

  // The lost-volume scan. Start, then AnalyseSec for every sector in
  // ascending order, then Stop.

  // Starts a scan of device; rebuilt drives go to drives (nullptr: they are
  // dropped, with a log line).
  void AnalyseSecStart(TDevice* device, TDriveList* drives, const TFATLostVolumeOptions& options);
  // Examines the sector at buffer; available is what the buffer holds from
  // it on (a sector of less than 512 bytes is passed over). Nothing before
  // AnalyseSecStart. Never throws.
  void AnalyseSec(int64_t sector, uint32_t available, const uint8_t* buffer);
  // Rebuilds drives from the folders found and, when a FAT is still open, one
  // from it, adds them to the drive list and frees the scan state. dialog
  // (optional) shows the tree merge. Never throws.
  void AnalyseSecStop(TStatusDialog* dialog);
  // Drives rebuilt from a FAT and its root folder during the scan, and
  // folder sectors examined so far (the scan's progress texts).
  int32_t DrivesRebuilt() const;
  int64_t FolderSectors() const;

  // The tests of the scan (the first 512 bytes of sector each).

  // True when the first FAT entry holds one of the media bytes 0xF0, 0xF8 to
  // 0xFE for that FAT type (1 FAT12, 2 FAT16, 3 FAT32) with its reserved
  // bits set.
  static bool MatchesMedia(const uint8_t* sector, uint8_t fatType);
  // MatchesMedia for any of the three types.
  static bool IsFATStart(const uint8_t* sector);
  // True when the buffer holds more than 32 pairs of used entries chained to
  // the next cluster, for the first of the types 3, 2, 1 that does; gives
  // that type, the highest entry value seen and whether the first entry
  // matches a media byte for it.
  static bool DetectFATTable(const uint8_t* buffer, size_t length, uint32_t& highestEntry, uint8_t& fatType,
                             bool& mediaMatch);
  // True when the first record is the folder "." and the second the folder
  // "..", the first naming a data cluster (2 or more); gives their clusters.
  static bool IsDotDirectorySector(const uint8_t* sector, uint32_t& ownCluster, uint32_t& parentCluster);
  // True when a record of the 512 bytes is a volume label (IsLabelRecord).
  static bool HasLabelRecord(const uint8_t* sector);
  // True when the record (32 bytes) is a volume label: the label bit set,
  // both cluster words 0, and not the first record of a long name.
  static bool IsLabelRecord(const uint8_t* record);
  // The sectors-per-cluster guess for a FAT type on a device of that many
  // sectors; 0 for none. At most 128, the largest the one-byte field holds.
  static uint16_t GuessSecPerClus(uint8_t fatType, int64_t totalSectors);
  // Sectors per cluster of the tables of the published FAT format by volume
  // size (FAT16 and FAT32); 0 when no row fits.
  static uint16_t TableSecPerClus(uint8_t fatType, int64_t totalSectors);
  // The boot sector of a rebuilt drive: one reserved sector, copies FATs of
  // fatSize sectors, rootEntries root records (FAT12/16) or the root folder
  // at rootCluster (FAT32), clusterCount clusters of secPerClus sectors
  // (128 at most), sectors of bytesPerSector bytes, media byte 0xF0
  // (removable) or 0xF8.
  static TFATBootSector BuildBootSector(int64_t clusterCount, uint32_t copies, int64_t fatSize, uint32_t rootCluster,
                                        uint16_t rootEntries, uint16_t secPerClus, uint8_t fatType, bool removable,
                                        uint16_t bytesPerSector = 512);
  // The clusters a FAT of that type and size (in sectors of bytesPerSector
  // bytes) holds, its first two entries left out; the type becomes FAT12 or
  // FAT16 when the count is that low.
  static int64_t ClustersOfFAT(int64_t fatSectors, uint8_t& fatType, uint32_t bytesPerSector = 512);
  // The sector size of the drives rebuilt on a device: the device's when a
  // FAT volume may have it (512 to 4096 bytes), else 512.
  static uint16_t RebuiltSectorBytes(const TDevice& device);

 private:
  // Reads the first sector of the cluster (cluster 0: that sector of the
  // fixed root region) into buffer; true when it passes IsDirectorySector.
  static bool ReadFolderSector(TFATdrive& drive, uint32_t cluster, uint32_t sector, std::vector<uint8_t>& buffer);
  static bool CheckRecord(const uint8_t* record, uint32_t highestCluster, bool allowDot, uint64_t largestSize,
                          bool checkTimes);

  // The scan's parts (fatlostvolumes.cpp).
  void ResetFATState();
  bool addLostFAT(const uint8_t* sector, int64_t at, bool mayOpen, uint32_t highestEntry, uint8_t fatType);
  void AddFolderSector(int64_t sector, const uint8_t* buffer, bool dot, uint32_t ownCluster, uint32_t parentCluster);
  void UpdateEstimates(int64_t sector, bool dot, uint32_t ownCluster);
  // Rebuilds the drive of a FAT and the root folder found after it, once
  // the scan has seen the volume's folders; false when it does not mount.
  bool AnalyseSecAddLostDrive(const TPendingFATDrive& pending);
  // The sectors-per-cluster values (bit k: 2^k sectors) that the file
  // records of the root sector and their chains in the FAT allow; every
  // value when no record measures it. A file of one cluster allows every
  // size it fits in, a longer one a single size.
  static uint32_t SecPerClusOfRootFiles(TDevice& device, const TLostFAT& fat, int64_t rootSector);
  // The data start of a FAT12 or FAT16 volume whose root region begins at
  // rootStart, when its root lists a file that begins at cluster 2: the
  // root's records, then the zeros formatters leave in the rest of the
  // region, then that file's first sector. 0 when nothing tells.
  static int64_t DataStartAfterRoot(TDevice& device, const TLostFAT& fat, int64_t rootStart);
  // The values (bit k: 2^k sectors) under which each folder record of the
  // root sector names a cluster that begins with its own "." record, the
  // data area starting at dataStart; every value when no record measures it.
  static uint32_t SecPerClusOfRootFolders(TDevice& device, int64_t rootSector, int64_t dataStart);
  // The value of the allowed ones: the only one, else the guess when it is
  // allowed, else the allowed one nearest to it (the guess when none is).
  // certain tells whether a single value was allowed.
  static uint16_t ChooseSecPerClus(uint32_t allowed, uint16_t guess, bool& certain);
  // Drives from the folders found (fatlostfolders.cpp).
  void CreateDrivesForDirFound(TStatusDialog* dialog);

  std::unique_ptr<TFATScanState> scan_;
};
