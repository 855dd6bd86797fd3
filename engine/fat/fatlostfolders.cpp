// The end of TFATAnalyser's lost-volume scan: the folders found by their "."
// records are grouped into drives by the data start that pairs of them
// imply, the other folder sectors join the drive before them, and each
// drive's found folders are merged into one tree.
#include <algorithm>
#include <cstring>
#include <exception>
#include <unordered_map>

#include "core/debugbox.h"
#include "core/hashtables64.h"
#include "core/numbertext.h"
#include "core/pathutil.h"
#include "core/statusdlg.h"
#include "core/strformat.h"
#include "core/translate.h"
#include "engine/devices/device.h"
#include "engine/fat/fatdirectory.h"
#include "engine/fat/fatdrive.h"
#include "engine/fat/fatfile.h"
#include "engine/fat/fatlostvolumes.h"
#include "engine/model/drivelist.h"
#include "engine/model/lostfoldermerge.h"

namespace {

// The cluster sizes that pairs of folders may give, as powers of two.
constexpr int kMaxSecPerClusShift = 7;
// The longest long name: 20 records.
constexpr int kMaxLongNameRecords = 20;

// A data start and cluster size as one key.
uint64_t StartKey(int64_t dataStart, int shift) { return (static_cast<uint64_t>(dataStart) << 3) | shift; }

// The FAT a drive with that data start reads: the nearest one before it
// whose copies end at most a largest root region before the data start.
const TLostFAT* FATBefore(const std::vector<TLostFAT>& fats, int64_t dataStart) {
  // A FAT whose size is not known passes without the distance test. With a size, the copies' end
  // decides: a FAT at 100 with two copies of 200 sectors ends at 500, so a data start of 532 fits
  // it, while 5000 lies 4500 sectors on and does not.
  const TLostFAT* best = nullptr;
  for (const TLostFAT& fat : fats) {
    if (fat.StartSector >= dataStart) continue;
    if (fat.SizeSectors > 0) {
      const int64_t end = fat.StartSector + fat.SizeSectors * std::max<uint32_t>(fat.Copies, 1);
      if (end > dataStart || dataStart - end > 4096) continue;
    }
    // Of several fitting FATs the one with the highest start wins, whatever the order of the list;
    // on equal starts the later list entry does.
    if (!best || fat.StartSector >= best->StartSector) best = &fat;
  }
  return best;
}

}  // namespace

// Turns the sectors kept for one found folder into a folder item with its files and subfolders as
// children. The records come from the scan's store, not from the device, so the store must still
// be filled. The drive may be null; positions then count from the device's start. The caller owns
// the result and links it into a tree.
std::unique_ptr<TFATDirectory> BuildFoundFolder(const TFATScanState& scan, const TFoundFolder& found, TFATdrive* drive,
                                                const std::u16string& name) {
  auto folder = std::make_unique<TFATDirectory>();
  folder->Name = name;
  folder->Drive = drive;
  folder->Cluster = found.Cluster;
  folder->Children = std::make_unique<TItemList>();
  // A range that reaches past the stored sectors gives an empty folder instead of a read beyond
  // the store.
  if (found.First + found.Sectors > scan.Store.Count()) return folder;
  // Each kept sector counts as 512 bytes, 16 records of 32 bytes, whatever the device's sector
  // size; the cap bounds the work for a very long run.
  const size_t records =
      std::min<size_t>(static_cast<size_t>(found.Sectors) * 512 / TFATRecord::kSize, kMaxFolderRecords);
  const int64_t partOfs = drive ? drive->PartOfs : 0;
  // Records per volume sector: the store keeps the first 16 of each.
  const uint64_t perSector = drive ? std::max<uint32_t>(drive->SectorSize() / TFATRecord::kSize, 16) : 16;
  // The state of the long name being gathered: its text so far, the checksum its records share,
  // the number of records taken and whether the run is still unbroken.
  std::u16string longName;
  uint8_t checksum = 0;
  int taken = 0;
  bool inRun = false;
  for (size_t i = 0; i < records; ++i) {
    TFATRecord r;
    // Record i lies in stored sector i / 16 at slot i % 16: record 35 is slot 3 of the folder's
    // third sector, at byte 96.
    std::memcpy(r.Bytes, scan.Store.At(found.First + i / 16) + i % 16 * TFATRecord::kSize, TFATRecord::kSize);
    if (r.IsEnd()) break;
    if (r.IsLongName()) {
      char16_t chars[13];
      r.LongNameChars(chars);
      // Long names lie on disk last part first, and 0x40 marks that last part. It therefore starts
      // a new name, and each further record goes in front of the text: a name of 30 characters
      // comes as characters 27 to 30, then 14 to 26, then 1 to 13.
      if (r.Order() & 0x40) {
        longName.assign(chars, 13);
        checksum = r.Checksum();
        taken = 1;
        inRun = true;
      } else if (inRun && r.Checksum() == checksum && taken < kMaxLongNameRecords) {
        longName.insert(0, chars, 13);
        ++taken;
      } else {
        // A record with another checksum, or one too many, ends the run. Further parts are then
        // passed over until the next record with 0x40.
        inRun = false;
      }
      continue;
    }
    // The long name counts only for the short record right after its run, and only when the
    // checksum of that short name matches; otherwise the name was left by another entry. The run
    // is closed before the tests below can skip the record, so no later record inherits the name.
    const bool named = inRun && r.ShortNameChecksum() == checksum;
    inRun = false;
    if (r.IsDeleted()) continue;
    // The try block covers a single record: one that throws is logged and skipped, and the rest of
    // the folder is still read.
    try {
      if (!TFATAnalyser::IsValidDirEntry(r.Bytes, scan.HighestCluster)) continue;
      if (r.IsZero() || (r.Attr() & kFATAttrVolumeLabel)) continue;
      std::u16string entryName = TFATAnalyser::FormatRecordName(r.Bytes);
      if (named) {
        std::u16string full = longName;
        // A name that doesn't fill its last record ends with a zero and filler, so it is cut at
        // the zero. A name of exactly 13 or 26 characters has no zero and stays whole. If nothing
        // is left, the short name is kept.
        const size_t nul = full.find(u'\0');
        if (nul != std::u16string::npos) full.resize(nul);
        if (!full.empty()) {
          ReplaceInvalidFileNameChars(full);
          entryName = full;
        }
      }
      if (r.Attr() & kFATAttrDirectory) {
        // These two entries point to the folder itself and its parent; as children they would make
        // the tree loop. Their clusters are already in the found folder's Cluster and Parent.
        if (entryName == u"." || entryName == u"..") continue;
        auto child = std::make_unique<TFATDirectory>();
        child->Drive = drive;
        // This cluster is what later joins the record, which has the real name, with the found
        // folder of the same cluster, which has the contents.
        child->Cluster = r.Cluster();
        child->Name = StoredEntryName(entryName);
        SetItemTimes(*child, r);
        const int64_t sector = found.Sector + static_cast<int64_t>(i / 16);
        // The position is a record number counted from the partition start: with PartOfs 100,
        // sector 110, slot 3 and 16 records per sector it is 10 * 16 + 3 = 163. For a sector
        // before the partition it is not set.
        if (sector >= partOfs) child->RecordAt = static_cast<uint64_t>(sector - partOfs) * perSector + i % 16;
        folder->AddChild(std::move(child));
      } else {
        auto file = std::make_unique<TFATFile>();
        file->Drive = drive;
        file->Cluster = r.Cluster();
        file->Attributes = r.Attr();
        file->Size = r.FileSize();
        SetItemTimes(*file, r);
        file->Name = StoredEntryName(entryName);
        folder->AddChild(std::move(file));
      }
    } catch (const std::exception& e) {
      DebugException("TFATAnalyser.AddEntriesFromBuffer", e, 3);
    }
  }
  return folder;
}

// Runs at the end of the scan, while the store still holds the folder sectors. The new drives
// belong to the local list until they are handed to the drive list; what is not handed over is
// freed here. The steps build on each other: folders are voted into drives, drives are thinned out
// and sorted, the other folders join them, and only then are the trees merged.
void TFATAnalyser::CreateDrivesForDirFound(TStatusDialog* dialog) {
  TFATScanState& s = *scan_;
  std::vector<std::unique_ptr<TFATdrive>> drives;
  try {
    DebugOutput(StrFormat("TFATAnalyser.CreateDrivesForDirFound: Rebuilding drives for lost directories: %zu",
                          s.DotFolders.size()),
                1);
    if (dialog) {
      dialog->ResetProgress();
      dialog->Total = static_cast<int64_t>(s.DotFolders.size());
      dialog->Step = 1;
      dialog->UpdateInterval = 500;
    }
    const int64_t total = s.Device->TotalSec;
    // Each dot folder votes for the data start that every cluster size
    // would give it; the folders of one volume agree on one of them.
    std::unordered_map<uint64_t, uint32_t> votes;
    for (const TFoundFolder& p : s.DotFolders)
      for (int shift = 0; shift <= kMaxSecPerClusShift; ++shift) {
        // For cluster 10 at sector 1000, one sector per cluster gives start 992 and eight give
        // 936. Cluster 20 at sector 1080 gives 1062 and 936, so the two agree on 936 with eight
        // sectors. Dot folders have clusters from 2 up, so the subtraction does not wrap.
        const int64_t d = p.Sector - static_cast<int64_t>(p.Cluster - 2) * (int64_t{1} << shift);
        // Starts outside the device get no vote. The key keeps the shift in its low three bits,
        // which is just enough for shifts 0 to 7.
        if (d > 0 && d < total) ++votes[StartKey(d, shift)];
      }

    // The drive pointer does not own; the drives list does. The groups map leads from a parent
    // cluster to the folder under the root that gathers the children of that parent.
    struct Rebuilt {
      TFATdrive* drive;
      std::unordered_map<uint32_t, TFATDirectory*> groups;
    };
    // Holds indexes into the rebuilt list, not pointers, because that list may move its elements
    // as it grows.
    std::unordered_map<uint64_t, size_t> driveOf;
    std::vector<Rebuilt> rebuilt;
    for (TFoundFolder& p : s.DotFolders) {
      uint64_t bestKey = 0;
      // Beginning at 1 with a strict comparison below means that a start needs two votes or more,
      // and that a tie goes to the smaller cluster size.
      uint32_t bestVotes = 1;
      int64_t d = 0;
      int shiftOf = 0;
      for (int shift = 0; shift <= kMaxSecPerClusShift; ++shift) {
        const int64_t start = p.Sector - static_cast<int64_t>(p.Cluster - 2) * (int64_t{1} << shift);
        if (start <= 0 || start >= total) continue;
        const auto it = votes.find(StartKey(start, shift));
        if (it != votes.end() && it->second > bestVotes) {
          bestVotes = it->second;
          bestKey = it->first;
          d = start;
          shiftOf = shift;
        }
      }
      if (dialog) {
        dialog->StepProgress();
        if (dialog->TimeToUpdate()) ProcessMainFormMessages();
      }
      // A folder no other folder agrees with gets no drive here and is not marked as placed;
      // neither is one whose data start lies beyond 32-bit sector numbers.
      if (bestVotes < 2 || d - 1 > 0xFFFFFFFFll) continue;
      const uint16_t secPerClus = static_cast<uint16_t>(1u << shiftOf);
      // The first folder of a start and cluster size creates the drive, and the later ones find it
      // under the same key.
      auto [at, added] = driveOf.try_emplace(bestKey, rebuilt.size());
      if (added) {
        DebugOutput(StrFormat("TFATAnalyser.CreateDrivesForDirFound: Creating drive, firstDataSec: %lld",
                              static_cast<long long>(d)),
                    1);
        auto drive = std::make_unique<TFATdrive>();
        drive->Device = s.Device;
        const bool removable = (s.Device->Attr & daRemovable) != 0;
        const uint16_t bytes = RebuiltSectorBytes(*s.Device);
        const TLostFAT* fat = FATBefore(s.FATs, d);
        uint8_t type = ftFAT32;
        // Without a FAT the data area is taken to run to the end of the device; a FAT can only
        // lower this count.
        int64_t clusters = (total - d) / secPerClus;
        if (fat) {
          type = fat->FATType;
          int64_t fatClusters = fat->ClusterCount;
          // The call may also change type to a smaller FAT type, so it has to come before the boot
          // sector is built from type.
          if (fatClusters <= 0 && fat->SizeSectors > 0) fatClusters = ClustersOfFAT(fat->SizeSectors, type, bytes);
          if (fatClusters > 0) clusters = std::min(clusters, fatClusters);
          DebugOutput(
              StrFormat("TFATAnalyser.CreateDrivesForDirFound: FAT found, type: %d, oneFATsecSize: %lld, "
                        "NumberOfFATsFound: %u, ClusterCount: %lld",
                        type, static_cast<long long>(fat->SizeSectors), fat->Copies, static_cast<long long>(clusters)),
              1);
          drive->BootSector = BuildBootSector(clusters, fat->Copies, std::max<int64_t>(fat->SizeSectors, 1), 0, 0,
                                              secPerClus, type, removable, bytes);
          drive->Flags = dfBootSectorRebuilt;
          // The rebuilt boot sector has one reserved sector, so its place is the sector right
          // before the FAT. FATs are recorded from sector 1 on, which keeps this from going
          // negative.
          drive->PosBootSec = fat->StartSector - 1;
        } else {
          DebugOutput("TFATAnalyser.CreateDrivesForDirFound: No FAT found!", 1);
          drive->BootSector = BuildBootSector(0, 0, 1, 0, 0, secPerClus, ftFAT32, removable, bytes);
          drive->Flags = dfAssembledFromFolders;
          drive->PosBootSec = d - 1;
        }
        drive->PartOfs = drive->PosBootSec;
        drive->PartSectors = total - drive->PartOfs;
        // This has to come before the assignments below, which replace values it derives from the
        // boot sector.
        drive->CalcDriveInfo(drive->BootSector, true);
        // The geometry the folders gave, whatever the rebuilt boot sector
        // said: data start, cluster size and count, and (without a FAT)
        // clusters read one after the other.
        drive->FirstDataSector = static_cast<uint32_t>(d - drive->PartOfs);
        drive->CountOfClusters = static_cast<uint32_t>(std::clamp<int64_t>(clusters, 0, 0x0FFFFFF4));
        drive->TotDataSec = static_cast<uint32_t>(
            std::min<int64_t>(static_cast<int64_t>(drive->CountOfClusters) * secPerClus, 0xFFFFFFFFll));
        drive->FATtype = type;
        drive->BytePerClus = static_cast<uint32_t>(bytes) * secPerClus;
        drive->RootClus = 0;
        drive->RootDirSectors = 0;
        drive->FirstRootDirSecNum = drive->FirstDataSector;
        drive->FATCopy = fat ? 1 : 0;
        drive->CreateRootDirectories();
        // The root starts with an empty list, as its children come only from the folders found.
        drive->RootDir->Children = std::make_unique<TItemList>();
        // The raw pointer is taken before the drive moves into the owning list; growth of that
        // list moves the owners but not the drives.
        rebuilt.push_back({drive.get(), {}});
        drives.push_back(std::move(drive));
      }
      Rebuilt& target = rebuilt[at->second];
      TFATdrive* drive = target.drive;
      // A reference into the map: null on the first folder with this parent, and the assignment
      // below fills the slot for the ones that follow.
      TFATDirectory*& group = target.groups[p.Parent];
      if (!group) {
        auto made = std::make_unique<TFATDirectory>();
        made->Name = u"cluster " + NumberText(p.Parent);
        made->Cluster = p.Parent;
        made->Drive = drive;
        made->Children = std::make_unique<TItemList>();
        group = made.get();
        drive->RootDir->AddChild(std::move(made));
      }
      group->AddChild(BuildFoundFolder(s, p, drive, u"cluster " + NumberText(p.Cluster)));
      p.Placed = true;
    }
    // The folder contents are now in the trees. The store itself must stay, since the other
    // folders are still read from it.
    s.DotFolders.clear();

    // Drives are thinned out only when there are too many of them. At this point the root's
    // children are just the parent groups, so a drive with few groups goes. The rebuilt list may
    // hold pointers to freed drives from here on and must not be used any more.
    if (static_cast<int64_t>(drives.size()) > s.Options.RemoveIfDrvCountGreater) {
      std::erase_if(drives, [&](const std::unique_ptr<TFATdrive>& drive) {
        return static_cast<int64_t>(drive->RootDir->ChildCount()) < s.Options.RemoveRootDirChildrenCountLess;
      });
    }

    DebugOutput("TFATAnalyser.CreateDrivesForDirFound: Sorting drives by partition offset...", 1);
    // The binary search below needs this order.
    std::stable_sort(drives.begin(), drives.end(),
                     [](const auto& a, const auto& b) { return a->PartOfs < b->PartOfs; });

    DebugOutput("TFATAnalyser.CreateDrivesForDirFound: Adding root directories to drives...", 1);
    for (TFoundFolder& other : s.OtherFolders) {
      // The drive with the highest start below the folder.
      auto after = std::upper_bound(drives.begin(), drives.end(), other.Sector - 1,
                                    [](int64_t sector, const auto& drive) { return sector < drive->PartOfs; });
      // The search finds the first drive that starts at or after the folder, and the one before it
      // is taken. With drives at 100 and 500, a folder at 501 goes to 500 and one at 500 to 100. A
      // folder with no drive before it stays unplaced.
      if (after == drives.begin()) continue;
      TFATdrive* drive = std::prev(after)->get();
      DebugOutput(StrFormat("TFATAnalyser.CreateDrivesForDirFound: Adding root directory at sector %lld to drive with "
                            "PartOfs: %lld",
                            static_cast<long long>(other.Sector), static_cast<long long>(drive->PartOfs)),
                  2);
      auto folder = BuildFoundFolder(s, other, drive, u"sector " + NumberText(other.Sector));
      // The sector is at least 1 here, because the drive starts before the folder. That sets these
      // folders apart from the parent groups, which the merge below recognises by sector 0.
      folder->Sector = static_cast<uint32_t>(std::min<int64_t>(other.Sector - drive->PartOfs, 0xFFFFFFFF));
      drive->RootDir->AddChild(std::move(folder));
      other.Placed = true;
    }

    if (s.Options.RebuildFolderStruc) {
      DebugOutput("TFATAnalyser.CreateDrivesForDirFound: Rebuilding tree for each drive...", 1);
      for (auto& drive : drives) {
        TCustomDirectory& root = *drive->RootDir;
        DebugOutput(StrFormat("TFATAnalyser.CreateDrivesForDirFound: Rebuilding tree for drive with PartOfs: %lld...",
                              static_cast<long long>(drive->PartOfs)),
                    1);
        auto isGroup = [&root](const TCustomItem& item) {
          const auto* folder = dynamic_cast<const TFATDirectory*>(&item);
          return folder && folder->Parent == &root && folder->Sector == 0;
        };
        // Maps a cluster to the folder found through its "." record. The table holds plain
        // addresses; the tree goes on owning the folders, so none may be freed while the merge
        // uses the table.
        THashTable64 table;
        int64_t folders = 0;
        for (size_t i = 0; i < root.ChildCount(); ++i) {
          auto* group = dynamic_cast<TFATDirectory*>(root.Child(i));
          if (!group || !isGroup(*group)) continue;
          for (size_t j = 0; j < group->ChildCount(); ++j)
            if (auto* folder = dynamic_cast<TFATDirectory*>(group->Child(j))) {
              table.Put(folder->Cluster, reinterpret_cast<intptr_t>(folder));
              ++folders;
            }
        }
        DebugOutput(StrFormat("TFATAnalyser.CreateDrivesForDirFound: Building hashtable (for non-root directories "
                              "%lld)",
                              static_cast<long long>(folders)),
                    1);
        if (dialog) {
          dialog->ResetProgress();
          dialog->Total = static_cast<int64_t>(root.ChildCount());
          dialog->Init(Translate("Find lost data - Please wait..."), Translate("Building directory structure..."), u"",
                       u"", u"", true, true, true);
          if (!dialog->Visible()) dialog->Show();
        }
        DebugOutput(StrFormat("TFATAnalyser.CreateDrivesForDirFound: Merging directories (%zu)...", root.ChildCount()),
                    1);
        TLostFolderMergeRules rules;
        // Clusters are unsigned, so -1 cannot equal the key of any FAT folder.
        rules.KeyOf = [](const TCustomDirectory& folder) -> int64_t {
          const auto* fat = dynamic_cast<const TFATDirectory*>(&folder);
          return fat ? static_cast<int64_t>(fat->Cluster) : -1;
        };
        rules.IsPlaceholder = isGroup;
        // Looks in the target for the entry that a directory record made for the same cluster, so
        // that a folder does not appear both by its record and by its found contents.
        rules.FindDuplicate = [](const TCustomDirectory& target, const TCustomItem& item) -> TCustomItem* {
          const auto* moved = dynamic_cast<const TFATDirectory*>(&item);
          const auto* into = dynamic_cast<const TFATDirectory*>(&target);
          return moved && into ? into->FindChildByCluster(moved->Cluster, true) : nullptr;
        };
        // The found folder is only called "cluster 57" or the like, while the entry it replaces
        // has the name from the directory record; the name is carried over.
        rules.TakeOver = [](TCustomItem& moved, const TCustomItem& replaced) { moved.Name = replaced.Name; };
        // Returning false asks the merge to stop. Cancel is looked at only when the dialog is due
        // for an update; without a dialog the merge runs to its end.
        MergeLostFolders(root, table, rules, [dialog](int64_t) {
          if (!dialog) return true;
          dialog->StepProgress();
          return !(dialog->TimeToUpdate() && dialog->Cancel);
        });
        DebugOutput("TFATAnalyser.CreateDrivesForDirFound... phase done", 1);
      }
    }

    DebugOutput(StrFormat("TFATAnalyser.CreateDrivesForDirFound: Adding %zu drives to drive list", drives.size()), 1);
    for (auto& drive : drives) {
      int64_t folders = 0, files = 0;
      drive->RootDir->getitemscount(folders, files, true);
      DebugOutput(StrFormat("TFATAnalyser.CreateDrivesForDirFound: Adding drive with PartOfs: %lld,  PartSectors: "
                            "%lld, TotDirCount: %lld, TotFileCount: %lld",
                            static_cast<long long>(drive->PartOfs), static_cast<long long>(drive->PartSectors),
                            static_cast<long long>(folders), static_cast<long long>(files)),
                  1);
      if (!s.Drives) continue;
      // The number is the position the drive is about to take in the list, so the name has to be
      // made before the drive is added.
      drive->Name = RebuiltDriveName(drive->Name, s.Drives->Count() + 1) + u", " + NumberText(files) + u" " +
                    Translate("Files");
      s.Drives->Add(std::move(drive));
    }
    drives.clear();
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TFATAnalyser.CreateDrivesForDirFound: EXCEPTION occured: %s at address: %p", e.what(),
                          static_cast<const void*>(&e)),
                1);
  }
  DebugOutput("TFATAnalyser.CreateDrivesForDirFound: Tidying up...", 1);
  // Outside the try block, so the list is emptied after an exception too.
  s.OtherFolders.clear();
}
