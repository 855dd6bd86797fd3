// The drive of a FAT12, FAT16 or FAT32 volume: turns the boot sector into a
// geometry, reads FAT entries of any FAT copy, follows cluster chains and
// reads data and folder sectors through one-sector caches. The folders and
// files of the volume (fatdirectory.h, fatfile.h) read through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/fat/fatanalyser.h"
#include "engine/fat/fatbootsector.h"
#include "engine/fat/fatrecord.h"
#include "engine/model/customdrive.h"

// A folder caps its records at this count, so a damaged folder ends.
constexpr uint32_t kMaxFolderRecords = 65536;

// Where a walk through a folder's records stands: the cluster (0 for the
// fixed root region) and the sector for that region, the record count within
// the cluster or sector, and the clusters entered so far, so a cyclic chain
// ends. RecordAt is the place on the volume of the record read last: its
// volume sector times the records per sector plus its index in the sector.
struct TFATRecordCursor {
  uint32_t Cluster = 0;
  uint32_t Sector = 0;
  uint32_t Count = 0;
  uint32_t Records = 0;
  uint64_t RecordAt = kNoFolderRecord;
  std::unordered_set<uint32_t> Visited;
};

class TFATdrive : public TCustomDrive {
 public:
  TFATdrive();
  ~TFATdrive() override;

  // "FAT12", "FAT16" or "FAT32"; empty for another type.
  std::u16string GetFileSystemName() const override;
  std::u16string GetReportHeader() override;
  // Reads count volume sectors from sector (relative to PartOfs); false with
  // dfImageNotOpened set, beyond 32-bit device sectors or on a failed read.
  bool ReadSec(uint32_t count, void* buffer, bool showErrors, int64_t sector) override;
  // Reads (unless rebuilt) and checks the boot sector, computes the
  // geometry and, with checkRoot, requires an entry in the root folder.
  // Creates the top folders on success; false otherwise (dfNotMounted set).
  bool MountDrive(bool silent, bool checkRoot) override;
  // Searches the volume for folders no live folder reaches any more (placed
  // in "Lost") and, with the FindLostFiles option, for files by their
  // signature in the clusters nothing claims ("Other Lost")
  // (fatlostdata.cpp). False when the range prompt is cancelled or the range
  // is empty; true otherwise, also after a cancel during the search.
  bool FindLostData() override;
  // The last cluster whose sectors lie on the medium (the partition and the
  // device); CountOfClusters + 1 when the device's size is unknown, 1 when
  // not even the first cluster lies on it.
  uint32_t LastClusterOnMedium() const;
  void AddDriveToTreeLeft() override;
  void AddTreeHeaderSections() override;
  void CreateRootDirectories() override;
  // The base drive record, then the 90 boot-sector bytes and bootseciscopy,
  // then for a rebuilt drive the geometry block (marker kFATGeometryMarker):
  // the geometry it reads by and ClusterSizeUncertain, which it does not
  // take from its boot sector. Readers that seek to the tree pass over the
  // block; a record without it loads as before.
  bool LoadFromStream(TStream& stream) override;
  bool SaveToStream(TStream& stream) override;
  // MountDrive(true, false); a rebuilt drive whose record holds the
  // geometry block then reads by that geometry, as it did when it was
  // saved, and counts as mounted.
  bool MountSessionDrive() override;

  // Corrects the boot sector copy where it is impossible and computes the
  // geometry from it; false when the boot sector is wrong or the root
  // folder's first sector cannot be read. Not silent: asks before correcting.
  bool CalcDriveInfo(TFATBootSector& bootSector, bool silent);
  // True when the root folder holds at least one entry, deleted ones
  // included.
  bool TestRootDirectory();
  // The entry of cluster n in FAT copy fatIndex (0-based); 0 for a cluster
  // outside 2..CountOfClusters+1, a copy beyond the FAT count or a failed
  // read.
  uint32_t GetFAT(uint32_t n, uint32_t fatIndex);
  // The cluster after cluster in FAT copy fatCopy (0: consecutive); a free
  // entry gives the consecutive cluster, an end-of-chain cluster value stays.
  uint32_t NextClusterWith(uint32_t cluster, uint8_t fatCopy, bool follow);
  // The same with the drive's FATCopy.
  uint32_t NextCluster(uint32_t cluster, bool follow) { return NextClusterWith(cluster, FATCopy, follow); }
  // True for a value at or above the end-of-chain limit of the FAT type.
  bool IsEndOfChain(uint32_t value) const;
  // True when a chain may go on to value: it is a cluster of the data area.
  bool IsDataCluster(uint32_t value) const { return value >= 2 && value <= CountOfClusters + 1; }
  // The partition sector of a cluster's first sector, at most 0xFFFFFFFF.
  uint32_t FirstSectorOfCluster(uint32_t cluster) const;
  // Reads the next sector of a chain (cluster 0: the fixed root region) into
  // buffer (SectorSize() bytes); false on a bad cluster, the chain's end or a
  // failed read.
  bool ReadDataSec(uint32_t& cluster, uint32_t& sector, uint8_t* buffer, uint32_t& count);
  // Reads the next 32-byte record of a folder; false at the chain's or the
  // root region's end, on a bad or repeated cluster, after kMaxFolderRecords
  // records or on a failed read. Without followFAT each new cluster must
  // look like a folder cluster.
  bool GetNextRecord(TFATRecordCursor& cursor, bool followFAT, TFATRecord& record);
  // Reads the next entry (long name joined with its short record); with
  // includeDeleted deleted entries are returned too. False at the folder's
  // end.
  bool GetNextEntry(TFATRecordCursor& cursor, bool followFAT, bool includeDeleted, std::u16string& name,
                    TFATRecord& record);
  // Assembles the long name that starts at record (a long-name record with
  // bit 0x40 in its order byte); record becomes the record after the run.
  // False when record does not start a run or the run does not end in the
  // short record it belongs to.
  bool GetLongName(TFATRecordCursor& cursor, bool followFAT, std::u16string& name, TFATRecord& record);
  // True when the folder that starts at cluster, read through the FAT
  // (followFAT) or as consecutive clusters, may be listed for the folder
  // record at recordAt (TFATRecordCursor::RecordAt). The first record whose
  // folder is listed keeps the cluster until the volume is mounted again;
  // every other record that points there is refused, so a folder is listed
  // once however many records share it. kNoFolderRecord is always let
  // through.
  bool ClaimFolderCluster(uint32_t cluster, bool followFAT, uint64_t recordAt);
  // Bytes of one volume sector.
  uint32_t SectorSize() const { return BootSector.BytesPSec(); }
  // The drive's analyser (record and sector tests).
  TFATAnalyser& Analyser() { return *analyser_; }
  // True when folder is one of the five top folders.
  bool IsTopFolder(const TCustomDirectory* folder) const;

  uint8_t FATCopy = 0;
  uint8_t SkipBadClusters = 0;
  TFATBootSector BootSector;
  uint8_t bootseciscopy = 0;
  uint8_t FATtype = 0;
  uint32_t BytePerClus = 0;
  uint32_t RootClus = 0;
  uint32_t RootDirSectors = 0;
  uint32_t FirstRootDirSecNum = 0;
  uint32_t FATSize = 0;
  uint32_t FATsectors = 0;
  uint32_t FirstDataSector = 0;
  uint32_t TotDataSec = 0;
  uint32_t CountOfClusters = 0;
  // A drive rebuilt without a boot sector whose cluster size, data start or
  // FAT type nothing on the volume confirmed: what its files read may be
  // other files' bytes, so none is rated good.
  bool ClusterSizeUncertain = false;

  // The stream cache for file reads: one sector, kNoSector when empty.
  static constexpr uint32_t kNoSector = 0xFFFFFFFF;
  std::vector<uint8_t> StreamBuffer;
  uint32_t StreamBufferSector = kNoSector;

 private:
  bool ReadBootSectors(bool& found);
  bool LooksLikeFATStart(uint32_t sector);
  bool CorrectValue(bool silent, bool& wrong, const char* logLine, int read, int corrected, const std::u16string& question);
  void ResetCaches();
  bool ReadCached(std::vector<uint8_t>& buffer, uint32_t& cached, uint32_t sector);

  // The geometry block of the session record the drive was read from.
  struct TSessionGeometry {
    int64_t PartSectors = 0;
    uint32_t RootClus = 0, RootDirSectors = 0, FirstRootDirSecNum = 0, FATSize = 0, FATsectors = 0,
             FirstDataSector = 0, TotDataSec = 0, CountOfClusters = 0, BytePerClus = 0;
    uint8_t FATtype = 0, FATCopy = 0, ClusterSizeUncertain = 0;
  };
  std::unique_ptr<TSessionGeometry> sessionGeometry_;
  std::unique_ptr<TFATAnalyser> analyser_;
  // Device sectors per volume sector.
  uint32_t sectorFactor_ = 1;
  std::vector<uint8_t> fatBuffer_;
  uint32_t fatBufferSector_ = kNoSector;
  std::vector<uint8_t> dirBuffer_;
  uint32_t dirBufferSector_ = kNoSector;
  // The record that lists each folder: cluster * 2 + followFAT -> RecordAt.
  std::unordered_map<uint64_t, uint64_t> folderRecords_;
};
