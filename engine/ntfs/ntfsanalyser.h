// The NTFS lost-volume analyser of the full device scan: it looks at every
// sector of a device for MFT records ("FILE"), index blocks ("INDX") and the
// run of system records at the start of an MFT. From the records it collects
// files and folders under placeholders named for their parents; from the
// system records it learns where an MFT and its mirror lie; from the spacing
// of records and from index roots it learns the volume's geometry. At the
// stop it rebuilds, for each MFT found, a drive with a rebuilt boot sector
// that reads the volume's own folders and a drive that holds the records
// found, and adds both to a drive list.
//
// The analyser accepts volumes of 512-byte sectors and 8 sectors per
// cluster only. It reads nothing but the bytes the scan hands it: records
// are fixed up in a copy of their own, and only attributes inside a record
// are used.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/hashtables64.h"
#include "engine/detect/scanloop.h"

class IMessageBox;
class TCustomItem;
class TDevice;
class TDriveList;
class TNTFSDirectory;
class TNTFSdrive;
class TStatusDialog;
struct TNTFSAttr;
struct TNTFSFileName;

// One MFT found: the sectors of its "$MFT", "$MFTMirr" and "." records and
// the first runs of the MFT's and the mirror's data.
struct sysfilelist {
  int64_t MFTsec = 0;
  int64_t MFTclus = 0;
  uint32_t MFTclusCount = 0;
  int64_t MFTmirrSec = 0;
  int64_t MFTmirrClus = 0;
  uint32_t MFTmirrClusCount = 0;
  int64_t MFTrootsec = 0;
  uint8_t isMirror = 0;
};

// One volume geometry seen in a window of the scan, with the first and last
// window end it was seen at and how often.
struct NTFSDRIVEINFO {
  uint32_t secperclus = 0;
  uint32_t SecPerFileRecord = 0;
  uint32_t SecPerIndexBlock = 0;
  int64_t FirstSector = 0;
  int64_t LastSector = 0;
  int64_t Sightings = 0;
};

// The options the analyser's stop reads.
struct TNTFSanalyserOptions {
  // Found folders read their children and the placeholders are merged into
  // the folders their numbers name.
  bool RebuildFolderStruc = true;
};

class TNTFSanalyser {
 public:
  // The bytes a sector must come with to be looked at: one MFT record.
  static constexpr uint32_t kRecordSize = 1024;
  // The largest record copied.
  static constexpr size_t kBufferSize = 65536;
  // The bytes of a sector looked at for an index block.
  static constexpr uint32_t kIndexBlockBytes = 4096;
  // Window statistics cover this many sectors.
  static constexpr int64_t kWindowSectors = 0x20000;
  // The only cluster size accepted, in sectors.
  static constexpr uint32_t kSectorsPerCluster = 8;

  // driveList receives the rebuilt drives (not owned). messages shows the
  // "scan a larger area" box; nullptr shows it through the program's
  // message boxes.
  explicit TNTFSanalyser(TDriveList& driveList, TNTFSanalyserOptions options = {}, IMessageBox* messages = nullptr);
  ~TNTFSanalyser();
  TNTFSanalyser(const TNTFSanalyser&) = delete;
  TNTFSanalyser& operator=(const TNTFSanalyser&) = delete;

  // Starts a scan of device (borrowed until the stop): clears everything
  // and reports in recordSize the bytes each sector must come with.
  void AnalyseSecStart(TDevice* device, uint32_t& recordSize);
  // Analyses the sector whose bytes begin at buffer; available bytes are
  // readable from there (this sector and what the scan holds after it).
  // Sectors come in ascending order. Never throws.
  void AnalyseSec(TDevice* device, int64_t sector, uint32_t available, const uint8_t* buffer);
  // Rebuilds the drives of the MFTs found and adds them to the drive list;
  // dialog (may be nullptr) shows the progress and its Cancel ends the
  // assigning and the folder phases early. Frees what the scan collected.
  // Never throws.
  void AnalyseSecStop(TStatusDialog* dialog);

  // True when data (size bytes) is an index block whose entries walk to a
  // proper end (a zero reference or the last-entry flag) after at least one
  // entry; entries receives their count. The block is fixed up in a copy:
  // data is not changed.
  static bool IsINDXBlock(const uint8_t* data, size_t size, uint32_t& entries);
  // Writes a boot sector for a volume of totalSectors with the given
  // geometry into boot (all other bytes zero). A geometry with no sectors
  // per cluster or record leaves the record and index-block fields 0.
  static void BuildBootSector(std::array<uint8_t, 512>& boot, int64_t totalSectors, uint32_t secPerIndexBlock,
                              uint32_t secPerFileRecord, int64_t mirrorCluster, int64_t mftCluster, uint32_t spc);

  // Records the geometry of the window that ends at sector (when one was
  // seen) and clears the window statistics and index-root facts.
  void AddDriveInfo(int64_t sector);
  // Records the current system sequence; true when it names an MFT not
  // recorded before (an entry with the same MFTsec and MFTclus is
  // overwritten and gives false).
  bool AddSysFileInfo();
  // The geometry seen most often (the later one on a tie); nullptr when
  // none was seen.
  const NTFSDRIVEINFO* BestDriveInfo() const;
  // The geometry of the volume whose MFT lies at sector: the first one seen
  // after it, followed while later ones were seen more often; BestDriveInfo
  // when none was seen after it.
  const NTFSDRIVEINFO* DriveInfoForSector(int64_t sector) const;
  // Appends an item for the file-name value of record to folder's children
  // with the drive given, as the drive's own folders list it; deleted marks
  // it deleted. The item is returned (nullptr on failure, logged).
  static TCustomItem* Addntfsfile(TNTFSdrive* drive, TNTFSDirectory& folder, bool deleted,
                                  const std::vector<uint8_t>& record, const TNTFSFileName& name, int64_t reference);

  uint32_t RecordSize() const { return kRecordSize; }
  // The placeholders that hold the records found, by parent record number.
  size_t PlaceholderCount() const;

  TDevice* Device = nullptr;
  // The record being analysed, fixed up.
  std::vector<uint8_t> Buffer;
  int64_t SectorCounter = 0;
  // Window statistics (0 = none yet).
  int64_t LastFileDist = 0;
  int64_t LastIndxDist = 0;
  int64_t FirstFileSec = 0;
  int64_t LastFileSec = 0;
  int64_t LastIndxSec = 0;
  int64_t MinFileDist = 0;
  int64_t MinIndxDist = 0;
  // System-record sequence.
  int SysSeqIndex = 0;
  int64_t MFTSec = 0;
  int64_t MFTClus = 0;
  uint32_t MFTClusCount = 0;
  int64_t MFTMirrSec = 0;
  int64_t MFTMirrClus = 0;
  uint32_t MFTMirrClusCount = 0;
  int64_t RootSec = 0;
  uint8_t IsMirror = 0;
  // Index-root facts of the current window.
  uint16_t IdxClusPerBlock = 0;
  uint32_t IdxBlockSize = 0;
  uint32_t IdxSecPerClus = 0;
  uint32_t SecPerClus = 0;
  std::vector<sysfilelist> SysFileLists;
  std::vector<NTFSDRIVEINFO> DriveInfos;
  // Counts for the scan's progress texts.
  int32_t DrivesFound = 0;
  int64_t DirsFound = 0;
  int64_t FilesFound = 0;

 private:
  // Looks at the FILE record at buffer: index-root facts, the system
  // sequence, and the record as a found item. True when it was added.
  bool AnalyseFileRecord(int64_t sector, const uint8_t* buffer, uint32_t available);
  // Feeds an accepted record to the system sequence: systemIndex is its
  // place in the system names (-1 for other names).
  void ContinueSystemSequence(int systemIndex, int64_t sector, const TNTFSAttr* data);
  // Ends the system sequence (recording it when it holds an MFT).
  void BreakSystemSequence();
  void ResetSystemSequence();
  // Records the sequence unless it is a mirror's.
  void RecordSystemSequence();
  // Clears the window statistics and index-root facts.
  void ClearWindow();
  // The placeholder of that record number, made on first use; owned by
  // Placeholders.
  TNTFSDirectory* Placeholder(int64_t number);
  // Frees every placeholder still held.
  void FreePlaceholders();

  // Step 2 to 5 of the stop: the drives of each MFT, the found items
  // assigned to them and their folders rebuilt.
  void BuildDrives(TStatusDialog* dialog);
  // Makes the two drives of one MFT: the one with the rebuilt boot sector
  // goes to the drive list, the one for the found items is returned
  // (nullptr when no geometry or start fits).
  std::unique_ptr<TNTFSdrive> MakeDrives(size_t index, const sysfilelist& found);
  // Whether the drive list holds a volume of the device, read from its own
  // boot sector, whose MFT begins where found's does.
  bool VolumeKnown(const sysfilelist& found) const;
  // Moves the children of every placeholder into the drive whose start lies
  // nearest below each.
  void AssignToDrives(const std::vector<std::unique_ptr<TNTFSdrive>>& drives, TStatusDialog* dialog);
  // Reads the found folders' children and merges the placeholders, then
  // names the drive and hands it to the drive list.
  void FinishDrive(std::unique_ptr<TNTFSdrive> drive, size_t number, TStatusDialog* dialog);
  // Phase 1 reads the children of the found folders below drive's root and
  // enters them in folders by record number; phase 2 merges the root's
  // placeholders into the folders their numbers name. A cancel in phase 1
  // skips phase 2.
  void RebuildFolders(TNTFSdrive& drive, THashTable64& folders, TStatusDialog* dialog);
  // Shows the "scan a larger area" box.
  void ShowScanLargerArea() const;

  TDriveList& driveList_;
  TNTFSanalyserOptions options_;
  IMessageBox* messages_;
  // Placeholders by parent record number; the values are owned
  // TNTFSDirectory pointers.
  THashTable64 placeholders_;
  // The last sector analysed.
  int64_t lastSector_ = -1;
};

// The placeholder folder of record number in table: the one entered there,
// else a new one (named for the number, with drive and an empty children
// list, no parent) entered in the table, which then owns it. nullptr on
// failure.
TNTFSDirectory* FindOrCreatePlaceholder(TNTFSdrive* drive, THashTable64& table, int64_t number);

// Hands the sectors of a scan loop to an NTFS analyser that was started on
// device.
class TNTFSScanAnalyser : public TScanAnalyser {
 public:
  TNTFSScanAnalyser(TNTFSanalyser& analyser, TDevice& device) : analyser_(analyser), device_(device) {}
  uint32_t LookAheadBytes() const override { return analyser_.RecordSize(); }
  void AnalyseSec(int64_t sector, const uint8_t* data, uint32_t available) override {
    analyser_.AnalyseSec(&device_, sector, available, data);
  }

 private:
  TNTFSanalyser& analyser_;
  TDevice& device_;
};
