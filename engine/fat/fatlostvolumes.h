// The state of TFATAnalyser's lost-volume scan: the FATs found, the folder
// sectors kept as compact records over one byte store, and the per-FAT
// guesses of the rebuild during the scan.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/fat/fatanalyser.h"

class TDevice;
class TDriveList;
class TFATDirectory;
class TFATdrive;

// A FAT found by its first sector. Sectors are absolute device sectors.
struct TLostFAT {
  int64_t StartSector = 0;
  // Last sector of the first copy; 0 while not known.
  int64_t EndSector = 0;
  uint32_t Copies = 1;
  // Sectors of one copy; 0 while not known.
  int64_t SizeSectors = 0;
  uint8_t FATType = 0;
  uint32_t HighestEntry = 0;
  // 0 while not known.
  int64_t ClusterCount = 0;
};

// The bytes of the folder sectors a scan keeps, 512 per sector, in chunks
// that are never moved or copied as the store grows.
class TFolderSectorStore {
 public:
  static constexpr uint64_t kChunkSectors = 2048;
  // Appends the first 512 bytes of sector; returns its index in the store.
  uint64_t Add(const uint8_t* sector);
  // The sector of that index (below Count()).
  const uint8_t* At(uint64_t index) const { return chunks_[index / kChunkSectors].get() + index % kChunkSectors * 512; }
  uint64_t Count() const { return count_; }
  uint64_t Bytes() const { return count_ * 512; }
  void Clear();

 private:
  std::vector<std::unique_ptr<uint8_t[]>> chunks_;
  uint64_t count_ = 0;
};

// A run of folder sectors found: by its "." record (Cluster and Parent from
// "." and "..") or any other (Cluster 0). Its sectors lie in the scan's
// store from index First on.
struct TFoundFolder {
  int64_t Sector = 0;
  uint64_t First = 0;
  uint32_t Sectors = 0;
  uint32_t Cluster = 0;
  uint32_t Parent = 0;
  // A dot folder placed in a drive, or another folder moved into one.
  bool Placed = false;
};

// A FAT followed by its root folder: its drive is rebuilt at the end of the
// scan, when the folders of the volume, which measure its cluster size and
// data start, have been seen.
struct TPendingFATDrive {
  // Index in the scan's FATs.
  size_t FAT = 0;
  int64_t RootSector = 0;
  uint16_t SecPerClusGuess = 0;
};

struct TFATScanState {
  TDevice* Device = nullptr;
  TDriveList* Drives = nullptr;
  TFATLostVolumeOptions Options;
  // The first 512 bytes of the last FAT found.
  uint8_t FATCopy[512] = {};
  bool FATOpen = false;
  bool FolderSeen = false;
  bool RootFound = false;
  uint16_t SecPerClusGuess = 0;
  int64_t FirstDataSectorGuess = 0;
  uint8_t RunLength = 0;
  int64_t RootSector = 0;
  uint8_t RunAtRoot = 0;
  std::vector<TLostFAT> FATs;
  std::vector<TPendingFATDrive> PendingDrives;
  std::vector<TFoundFolder> DotFolders;
  std::vector<TFoundFolder> OtherFolders;
  // The folder sectors' bytes, at most kMaxFolderBytes.
  TFolderSectorStore Store;
  bool StoreFull = false;
  // The folder that a following sector may continue (its list and index);
  // -1 for none.
  int CurrentList = -1;
  size_t CurrentIndex = 0;
  // Whether the last folder sector ends without an end record, so the next
  // sector may continue its folder.
  bool LastSectorFull = false;
  int64_t LastFolderSector = -2;
  int32_t DrivesRebuilt = 0;
  int64_t FolderSectors = 0;
  // Largest file size and highest cluster that folder records may name on
  // this device.
  uint64_t LargestSize = 0;
  uint32_t HighestCluster = 0;
};

// The bytes kept of folder sectors: 256 MiB (half a million folder
// sectors); further folders are not collected.
constexpr uint64_t kMaxFolderBytes = 256ull << 20;

// The name of a rebuilt drive: its label (NUL characters and trailing
// blanks left out) and "(number) FAT (rebuilt)".
std::u16string RebuiltDriveName(std::u16string label, int number);

// Makes a folder of drive from a found folder's records: the files and
// subfolders of its sectors in the scan's store (long names joined, deleted
// and invalid records left out), each with the drive; highestCluster bounds
// the records' clusters. partOfs turns device sectors into the places of the
// subfolders' records. The folder has no parent yet.
std::unique_ptr<TFATDirectory> BuildFoundFolder(const TFATScanState& scan, const TFoundFolder& found, TFATdrive* drive,
                                                const std::u16string& name);
