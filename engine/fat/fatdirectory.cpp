/*
 * Turns the records of a FAT folder into child items and keeps the data by which the folder is
 * found on the volume. ReadChildren claims the folder's cluster at the drive, checks that the
 * place begins like a folder, then steps a cursor over the entries and hands each plausible one to
 * AddFileEntry or AddFolderEntry. Subfolders are added unread, so the tree grows one level at a
 * time. The switches DirReadIncludeDeleted and DirReadOnlyDeleted, shared with the drive, select
 * the entries, and the deleted or lost state of a folder passes down to its children.
 */
#include "engine/fat/fatdirectory.h"

#include "core/datetime.h"
#include "core/debugbox.h"
#include "core/osflags.h"
#include "core/pathutil.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "core/treesink.h"
#include "engine/fat/fatdrive.h"
#include "engine/fat/fatfile.h"
#include "engine/fat/fatitemtext.h"
#include "engine/fat/fatoptions.h"
#include "engine/model/itemicon.h"
#include "engine/model/modelswitches.h"

void SetItemTimes(TCustomItem& item, const TFATRecord& record) {
  // A date or time no calendar has (month 0, hour 24, ...) is unknown.
  auto valid = [](uint16_t date, uint16_t time) {
    // Date and time are judged as a pair: a bad hour makes the date unknown too, so no half-valid
    // stamp is shown.
    return TFATAnalyser::IsValidDate(date) && TFATAnalyser::IsValidTime(time);
  };
  const bool created = valid(record.CreatedDate(), record.CreatedTime());
  const bool modified = valid(record.ModifiedDate(), record.ModifiedTime());
  item.CreatedTime = created ? record.CreatedTime() : 0;
  item.CreatedDate = created ? record.CreatedDate() : 0;
  item.ModifiedTime = modified ? record.ModifiedTime() : 0;
  item.ModifiedDate = modified ? record.ModifiedDate() : 0;
  // A FAT record holds a date of last access but no time of day.
  item.AccessedTime = 0;
  item.AccessedDate = TFATAnalyser::IsValidDate(record.AccessedDate()) ? record.AccessedDate() : 0;
}

// FAT stores a leading 0xE5 as 0x05, because 0xE5 in the first name byte marks a deleted record.
std::u16string StoredEntryName(const std::u16string& name) { return ReplaceWideChar(name, u'\x05', u'\xE5'); }

TFATdrive* TFATDirectory::FATDrive() const { return dynamic_cast<TFATdrive*>(Drive); }

uint64_t TFATDirectory::VolumeIdentity() const {
  if (Cluster == 0 && Sector == 0) return 0;
  // Bit 32 keeps sectors apart from cluster numbers, and the final shift frees bit 0 for the
  // deleted state. Cluster 5 gives 10 when live and 11 when deleted; sector 19 of the fixed root
  // gives 2 * (2^32 + 19). When both fields are set, the cluster alone counts.
  const uint64_t place = Cluster != 0 ? Cluster : (uint64_t{1} << 32) | Sector;
  return place << 1 | ((Flags & ifDeleted) ? 1 : 0);
}

std::u16string TFATDirectory::GetName() const { return ShownFATName(Name); }

void TFATDirectory::Assign(const TCustomItem* source) {
  TCustomDirectory::Assign(source);
  // From a source that is no FAT folder only the base part is taken; the four fields below keep
  // their values.
  if (const auto* folder = dynamic_cast<const TFATDirectory*>(source)) {
    Cluster = folder->Cluster;
    Sector = folder->Sector;
    RecordAt = folder->RecordAt;
    LostRoot = folder->LostRoot;
  }
}

std::u16string TFATDirectory::GetReportLine() {
  const std::string condition = (Flags & ifDeleted) ? FolderConditionText(Condition) : std::string();
  return ItemReportLine(*this, StrFormat("%-10s     ", ""), Cluster, condition, ItemAccessedText(*this));
}

void TFATDirectory::UpdateTreeItem(ITreeNode& node) {
  try {
    FillItemRow(node, *this, u"", Cluster,
                (Flags & ifDeleted) ? Utf8ToUtf16(FolderConditionText(Condition)) : std::u16string(),
                Utf8ToUtf16(ItemAccessedText(*this)));
  } catch (const std::exception& e) {
    DebugException("TFatDirectory.UpdateTreeItem", e);
  }
}

bool TFATDirectory::ForEachChildAt(const TForEachCallback& callback, void* data, int depth) {
  return WalkChildren(callback, data, depth,
                      "TFATDirectory.ForEachChild: error! reclevel > maxdirdepth (damaged directory)");
}

int TFATDirectory::Compare(const TCustomItem* a, const TCustomItem* b, int column) {
  return CompareFATItems(a, b, column);
}

TCustomItem* TFATDirectory::FindChildByCluster(uint32_t cluster, bool folderWanted) const {
  if (!Children) return nullptr;
  for (const auto& child : *Children) {
    if (folderWanted) {
      if (const auto* folder = dynamic_cast<const TFATDirectory*>(child.get()); folder && folder->Cluster == cluster)
        return child.get();
    } else if (const auto* file = dynamic_cast<const TFATFile*>(child.get()); file && file->Cluster == cluster) {
      return child.get();
    }
  }
  return nullptr;
}

bool TFATDirectory::IsOwnOrAncestorCluster(uint32_t cluster) const {
  const TCustomItem* item = this;
  // The walk starts at this folder itself, and the depth limit ends it even if the parent links
  // were to form a loop. Below a FAT12/16 root, whose Cluster is 0, a record with cluster 0 counts
  // as pointing back.
  for (int depth = 0; item && depth <= kMaxDirDepth; ++depth, item = item->Parent)
    if (const auto* folder = dynamic_cast<const TFATDirectory*>(item); folder && folder->Cluster == cluster)
      return true;
  return false;
}

void TFATDirectory::ReadChildren() {
  TFATdrive* drive = FATDrive();
  if (!drive) return;
  // Set before the tests below, so that a folder refused by them ends up with an empty list
  // instead of none.
  Children = std::make_unique<TItemList>();
  try {
    // Deletion frees the FAT entries of a folder, so a deleted one is read as a contiguous run and
    // not along its chain.
    const bool folderDeleted = (Flags & ifDeleted) != 0;
    // Records that share a folder would list it again below each of them,
    // as often as there are paths to it: only the first one is read.
    if (!drive->ClaimFolderCluster(Cluster, !folderDeleted, RecordAt)) {
      DebugOutput(StrFormat("TFATDirectory.ReadChildren: %s points at the folder of cluster %u, which another entry "
                            "lists already; not read again (damaged folder)",
                            Utf16ToUtf8(GetName()).c_str(), Cluster),
                  1);
      return;
    }
    uint32_t parentCluster = 0;
    // Top folders and lost root folders have no "." and ".." records, so they must skip this test
    // or they would stay empty.
    if (!drive->IsTopFolder(this) && !LostRoot && !drive->Analyser().IsDotDirectory(*drive, Cluster, parentCluster, Sector)) return;
    TFATRecordCursor cursor;
    cursor.Cluster = Cluster;
    cursor.Sector = Sector;
    std::u16string name;
    TFATRecord record;
    Children = NewChildrenList();
    // The position lives in the cursor alone, so the reads that AddFolderEntry causes between two
    // entries do not disturb the walk.
    while (drive->GetNextEntry(cursor, !folderDeleted, DirReadIncludeDeleted, name, record)) {
      // The inner try limits an exception to its own record; the entries after it are still read.
      try {
        if (!TFATAnalyser::IsValidDirEntry(record.Bytes, drive->CountOfClusters)) continue;
        if (record.IsLongName() || record.IsZero() || (record.Attr() & kFATAttrVolumeLabel)) continue;
        if (record.Attr() & kFATAttrDirectory)
          AddFolderEntry(*drive, record, name, folderDeleted, cursor.RecordAt);
        else
          AddFileEntry(*drive, record, name, folderDeleted);
      } catch (const std::exception& e) {
        DebugException("TFATDirectory.ReadChildren", e, 3);
      }
    }
    FitChildrenList(*Children);
  } catch (const std::exception& e) {
    DebugException("TFATDirectory.ReadChildren", e);
    Children.reset();
  }
}

void TFATDirectory::AddFileEntry(TFATdrive& drive, const TFATRecord& record, const std::u16string& name,
                                 bool folderDeleted) {
  // Only files are filtered here. AddFolderEntry has no such test, so live folders stay in the
  // deleted view and deleted files below them can be reached.
  if (DirReadIncludeDeleted && DirReadOnlyDeleted && !record.IsDeleted()) return;
  auto file = std::make_unique<TFATFile>();
  file->Drive = &drive;
  file->Cluster = record.Cluster();
  file->Attributes = record.Attr();
  file->Size = record.FileSize();
  SetItemTimes(*file, record);
  file->Name = StoredEntryName(name);
  // Deleted wins over lost: an entry gets ifLost only if neither its record nor its folder is
  // deleted.
  if (record.IsDeleted() || folderDeleted)
    file->Flags |= ifDeleted;
  else if (Flags & ifLost)
    file->Flags |= ifLost;
  AddChild(std::move(file));
}

uint32_t TFATDirectory::FindDeletedFolderCluster(TFATdrive& drive, const TFATRecord& record) {
  TFATAnalyser& analyser = drive.Analyser();
  uint32_t parent = 0;
  const uint32_t cluster = record.Cluster();
  // The record's cluster is taken as it stands unless its high word may have been cleared, which
  // needs a value that fits 16 bits on a volume with more than 0xFFFF clusters.
  if (!(IsWinNT() && cluster <= 0xFFFF && drive.CountOfClusters > 0xFFFF))
    return analyser.IsDotDirectory(drive, cluster, parent, 0) ? cluster : 0;
  if (!GetFATOptions().tryAllWhenAddingDeletedChildren) return 0;
  // Every folder begins with "." and "..", so a candidate only counts when
  // its ".." names this folder.
  const uint32_t ownCluster = drive.IsTopFolder(this) ? 0 : Cluster;
  // Tries each high word above the stored low word. With 200000 clusters and a low word of 0x1234,
  // the candidates are 0x1234, 0x11234 and 0x21234; 0x31234 is 201268 and ends the loop.
  for (uint32_t high = record.HighCluster(); high <= 0xFFFF; ++high) {
    const uint32_t candidate = (high << 16) | record.LowCluster();
    if (candidate > drive.CountOfClusters) break;
    // Below the root, ".." holds 0 by the FAT rules, but the root's real cluster is accepted as
    // well.
    if (analyser.IsDotDirectory(drive, candidate, parent, 0) &&
        (parent == ownCluster || (ownCluster == 0 && parent == drive.RootClus)))
      return candidate;
  }
  return 0;
}

void TFATDirectory::AddFolderEntry(TFATdrive& drive, const TFATRecord& record, const std::u16string& name,
                                   bool folderDeleted, uint64_t recordAt) {
  uint32_t cluster = record.Cluster();
  if (record.IsDeleted()) {
    // A deleted folder without a cluster that passes the dot test is dropped, while a live
    // record's cluster is used unchecked until ReadChildren tests it.
    cluster = FindDeletedFolderCluster(drive, record);
    if (cluster == 0) return;
  }
  // A folder that points back at itself or an ancestor would repeat the
  // tree without end.
  if (IsOwnOrAncestorCluster(cluster)) return;
  auto folder = std::make_unique<TFATDirectory>();
  folder->Drive = &drive;
  folder->Cluster = cluster;
  folder->Sector = 0;
  // Lets ClaimFolderCluster tell a repeated read of this same record from another record that
  // names the same cluster.
  folder->RecordAt = recordAt;
  folder->Name = StoredEntryName(name);
  SetItemTimes(*folder, record);
  folder->ChildrenRead = false;
  if (record.IsDeleted() || folderDeleted) {
    folder->Flags |= ifDeleted;
    folder->Condition = icPoor;
    // Good means that the first cluster is still free, so no live file has taken it; later
    // clusters are not looked at. GetFAT answers 0, the mark of a free entry, for clusters below
    // 2, hence the guard.
    if (cluster >= 2 && TFATAnalyser::ClassifyFATEntry(drive.FATtype, drive.GetFAT(cluster, 0)) == fekFree)
      folder->Condition = icGood;
  } else if (Flags & ifLost) {
    folder->Flags |= ifLost;
  }
  AddChild(std::move(folder));
}
