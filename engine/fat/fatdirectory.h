// A folder of a FAT volume: reads its 32-byte records into files and
// subfolders (long names, deleted entries, the plausibility test), shows,
// sorts and walks them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/fat/fatrecord.h"
#include "engine/model/customdirectory.h"

class TFATdrive;
class TFATFile;

class TFATDirectory : public TCustomDirectory {
 public:
  // The stored name with U+00E5 shown as the DeletedChar option.
  std::u16string GetName() const override;
  std::u16string GetReportLine() override;
  // Copies the base fields and, from another FAT folder, cluster, sector
  // and the record's place.
  void Assign(const TCustomItem* source) override;
  // The session record: the record's sector and the first cluster, then the
  // base folder part with the children.
  bool LoadFromStream(TStream& stream) override;
  bool SaveToStream(TStream& stream) override;
  void UpdateTreeItem(ITreeNode& node) override;
  bool ForEachChildAt(const TForEachCallback& callback, void* data, int depth) override;
  int Compare(const TCustomItem* item1, const TCustomItem* item2, int column) override;
  // Reads the records from the volume. A folder that is not a top folder
  // or a lost root folder must begin with "." and ".." or it stays empty, and so does a folder
  // whose cluster another record lists already (TFATdrive::
  // ClaimFolderCluster); Children is nullptr only without a FAT drive.
  void ReadChildren() override;
  std::unique_ptr<TCustomItem> CreateSameClass() const override { return std::make_unique<TFATDirectory>(); }
  // The first cluster (or the first sector of the fixed root region) and
  // whether the folder is read as deleted (contiguous) or through the FAT.
  uint64_t VolumeIdentity() const override;

  // The first child that is a FAT folder (folderWanted) or a FAT file with
  // that first cluster; nullptr when none.
  TCustomItem* FindChildByCluster(uint32_t cluster, bool folderWanted) const;
  // The drive as a FAT drive; nullptr when it is none.
  TFATdrive* FATDrive() const;

  // First cluster; 0 for the fixed root region of FAT12/16.
  uint32_t Cluster = 0;
  // First sector of a top folder; 0 otherwise.
  uint32_t Sector = 0;
  // Where the folder's record lies (TFATRecordCursor::RecordAt);
  // kNoFolderRecord for top folders.
  uint64_t RecordAt = kNoFolderRecord;
  // A placeholder of the lost-data search for a root folder (a cluster of
  // FAT32's root or a sector of the fixed root region): it has no "." and
  // ".." records and is read without that test.
  bool LostRoot = false;

 private:
  void AddFileEntry(TFATdrive& drive, const TFATRecord& record, const std::u16string& name, bool folderDeleted);
  void AddFolderEntry(TFATdrive& drive, const TFATRecord& record, const std::u16string& name, bool folderDeleted,
                      uint64_t recordAt);
  // The first cluster of a deleted folder record that begins with "." and
  // "..", trying the cleared high words of FAT32 where needed; 0 when none.
  uint32_t FindDeletedFolderCluster(TFATdrive& drive, const TFATRecord& record);
  // True when cluster is this folder's or an ancestor's.
  bool IsOwnOrAncestorCluster(uint32_t cluster) const;
};

// Takes the six DOS time words of a record; a date and time pair (or the
// access date) out of range is taken as 0, unknown.
void SetItemTimes(TCustomItem& item, const TFATRecord& record);
// The name of a record as stored in items: every U+0005 becomes U+00E5.
std::u16string StoredEntryName(const std::u16string& name);
