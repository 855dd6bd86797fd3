// The lost-data search of a FAT drive. Every cluster the root folder reaches
// (folder chains, file chains, first clusters of deleted entries) is marked
// in a scan bitmap; on FAT12 and FAT16 the sectors of the fixed root region
// are tested for root-folder sectors; then each unmarked cluster of the
// chosen range is examined. A cluster that starts a folder becomes a
// placeholder folder in "Lost" and everything it reaches is marked in turn;
// the others go to the raw signature scan, whose finds go to "Other Lost".
#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/clusterdialog.h"
#include "core/debugbox.h"
#include "core/mainsurface.h"
#include "core/numbertext.h"
#include "core/pumpthrottle.h"
#include "core/statusdlg.h"
#include "core/strformat.h"
#include "core/translate.h"
#include "engine/devices/device.h"
#include "engine/fat/fatdirectory.h"
#include "engine/fat/fatdrive.h"
#include "engine/fat/fatfile.h"
#include "engine/model/clusterblockreader.h"
#include "engine/model/lostdataoptions.h"
#include "engine/model/lostsearchscope.h"
#include "engine/model/modelflags.h"
#include "engine/model/modelswitches.h"
#include "engine/model/rawclusterfeeder.h"
#include "engine/model/scanbitmap.h"
#include "engine/rawscan/rawanalyser.h"

namespace {

const char* const kRule = "---------------------------------------------------------------------";

// One run of the search over one drive.
class TFATLostSearch {
 public:
  TFATLostSearch(TFATdrive& drive, TStatusDialog& dialog, const TLostDataOptions& options, uint32_t start,
                 uint32_t end)
      : drive_(drive),
        dialog_(dialog),
        options_(options),
        start_(start),
        end_(end),
        bitmap_(static_cast<int64_t>(drive.CountOfClusters) + 2),
        blockClusters_(ScanBlockClusters(drive.BytePerClus)),
        pump_(SystemClock()) {}

  // Steps 3 to 7: marking, root region, cluster scan, clean-up.
  void Run();

 private:
  // A cluster of the data area: the walks follow chains and folders over
  // the whole volume, whatever range the cluster scan covers.
  bool InVolume(uint32_t cluster) const { return drive_.IsDataCluster(cluster); }
  void Pump() {
    if (pump_.Due()) ProcessMainFormMessages();
  }
  // Marks what the folder at cluster (0: the fixed root region from sector)
  // reaches, its subfolders through a stack of pending folders.
  void MarkFolderClusters(uint32_t cluster, uint32_t sector, bool remove);
  // The same with the device's cache off (scattered reads).
  void MarkFolderClustersUncached(uint32_t cluster, uint32_t sector);
  // Walks one folder's records; subfolders to walk go to pending (their
  // bits set already).
  void WalkFolder(uint32_t cluster, uint32_t sector, bool remove, std::vector<uint32_t>& pending);
  void MarkFileChain(uint32_t first);
  // Frees the placeholders of cluster (not 0) and those of the root-region
  // sector.
  void RemoveLostFolders(uint32_t cluster, uint32_t sector);
  void AddPlaceholder(uint32_t cluster, uint32_t sector, const std::u16string& name, bool root);
  // False when cancelled.
  bool ScanRootRegion();
  void ScanClusters();
  void ExamineCluster(uint32_t cluster, TClusterBlockReader& reader, TRawClusterFeeder* feeder);
  bool SkipAsBad(uint32_t cluster);
  void UpdateScanTexts(uint32_t cluster);

  static uint64_t ClusterKey(uint32_t cluster) { return cluster; }
  static uint64_t SectorKey(uint32_t sector) { return (uint64_t{1} << 32) | sector; }

  TFATdrive& drive_;
  TStatusDialog& dialog_;
  const TLostDataOptions& options_;
  uint32_t start_;
  uint32_t end_;
  TScanBitmap bitmap_;
  // Clusters read at once: the block stays within kScanBlockBytes however
  // large the clusters are.
  int64_t blockClusters_;
  TPumpThrottle pump_;
  TLostSearchScope* scope_ = nullptr;
  // The placeholders in "Lost" by cluster, or by sector for the root region.
  std::unordered_map<uint64_t, std::vector<TCustomItem*>> placeholders_;
  // The last sector of the fixed root region that a folder walk read.
  uint32_t rootReached_ = 0;
};

void TFATLostSearch::AddPlaceholder(uint32_t cluster, uint32_t sector, const std::u16string& name, bool root) {
  auto folder = std::make_unique<TFATDirectory>();
  folder->Name = name;
  folder->Drive = &drive_;
  folder->Flags = ifLost;
  folder->Cluster = cluster;
  folder->Sector = sector;
  folder->LostRoot = root;
  folder->ChildrenRead = false;
  TCustomItem* item = folder.get();
  if (drive_.LostDir->AddChild(std::move(folder))) return;
  placeholders_[cluster != 0 ? ClusterKey(cluster) : SectorKey(sector)].push_back(item);
}

void TFATLostSearch::RemoveLostFolders(uint32_t cluster, uint32_t sector) {
  bool removed = false;
  for (const uint64_t key : {cluster != 0 ? ClusterKey(cluster) : SectorKey(sector), SectorKey(sector)}) {
    const auto at = placeholders_.find(key);
    if (at == placeholders_.end()) continue;
    for (TCustomItem* item : at->second) drive_.LostDir->TakeChild(item);
    placeholders_.erase(at);
    removed = true;
  }
  if (removed && drive_.LostDir->Children) drive_.LostDir->Children->shrink_to_fit();
}

void TFATLostSearch::MarkFileChain(uint32_t f) {
  RemoveLostFolders(f, 0);
  if (drive_.FATCopy == 0) {
    if (InVolume(f) && !bitmap_.Test(f)) {
      bitmap_.Set(f);
      dialog_.StepProgress();
    }
    return;
  }
  // The bits end a looping chain at its first repeated cluster.
  while (InVolume(f) && !bitmap_.Test(f)) {
    bitmap_.Set(f);
    dialog_.StepProgress();
    const uint32_t next = drive_.GetFAT(f, drive_.FATCopy - 1u);
    const TFATEntryKind kind = TFATAnalyser::ClassifyFATEntry(drive_.FATtype, next);
    if (kind == fekFree || kind == fekEndOfChain) break;
    f = next;
  }
}

void TFATLostSearch::WalkFolder(uint32_t cluster, uint32_t sector, bool remove, std::vector<uint32_t>& pending) {
  if (dialog_.Cancel) return;
  if (dialog_.TimeToUpdate()) {
    dialog_.SetTexts(u"",
                     cluster != 0 ? FormatCountText(Translate("Scanning cluster %d (sub-directory)"), cluster)
                                  : FormatCountText(Translate("Scanning sector %d (sub-directory)"), sector),
                     u"", u"", u"");
    ProcessMainFormMessages();
  }
  bitmap_.Set(cluster);
  if (remove) RemoveLostFolders(cluster, sector);
  TFATRecordCursor cursor;
  cursor.Cluster = cluster;
  cursor.Sector = sector;
  const bool follow = drive_.FATCopy > 0;
  uint32_t lastSeen = cluster;
  std::u16string name;
  TFATRecord record;
  // The sectors of the fixed root region a walk reads belong to that
  // folder: the region's scan passes over them.
  struct TRootReach {
    TFATLostSearch& search;
    TFATRecordCursor& cursor;
    ~TRootReach() {
      if (cursor.Cluster == 0) search.rootReached_ = std::max(search.rootReached_, cursor.Sector);
    }
  } reach{*this, cursor};
  while (drive_.GetNextEntry(cursor, follow, true, name, record)) {
    if (!TFATAnalyser::IsValidDirEntry(record.Bytes, drive_.CountOfClusters)) continue;
    if (cursor.Cluster != 0) {
      if (!InVolume(cursor.Cluster)) return;
      if (cursor.Cluster != lastSeen) {
        bitmap_.Set(cursor.Cluster);
        dialog_.StepProgress();
        lastSeen = cursor.Cluster;
      }
    }
    const uint8_t attr = record.Attr();
    const bool isFolder = attr & kFATAttrDirectory;
    if (attr & kFATAttrVolumeLabel) continue;
    if (!isFolder) {
      MarkFileChain(record.Cluster());
      continue;
    }
    const std::u16string shortName = TFATAnalyser::FormatShortName(record.Bytes);
    if (shortName == u"." || shortName == u"..") continue;
    const uint32_t f = record.Cluster();
    uint32_t parent = 0;
    if (InVolume(f) && !bitmap_.Test(f) && drive_.Analyser().IsDotDirectory(drive_, f, parent, 0)) {
      bitmap_.Set(f);
      pending.push_back(f);
    }
  }
}

void TFATLostSearch::MarkFolderClusters(uint32_t cluster, uint32_t sector, bool remove) {
  // Each folder is walked once (its bit is set when it is put on the
  // stack), so the stack holds at most one entry per cluster.
  std::vector<uint32_t> pending;
  WalkFolder(cluster, sector, remove, pending);
  while (!pending.empty() && !dialog_.Cancel) {
    const uint32_t folder = pending.back();
    pending.pop_back();
    WalkFolder(folder, 0, true, pending);
    dialog_.StepProgress();
  }
}

void TFATLostSearch::MarkFolderClustersUncached(uint32_t cluster, uint32_t sector) {
  struct TCacheOff {
    TLostSearchScope* scope;
    explicit TCacheOff(TLostSearchScope* s) : scope(s) {
      if (scope) scope->SetCache(false);
    }
    ~TCacheOff() {
      if (scope) scope->SetCache(true);
    }
  } cacheOff(scope_);
  MarkFolderClusters(cluster, sector, false);
}

bool TFATLostSearch::ScanRootRegion() {
  const uint32_t first = drive_.BootSector.RsvdSecCnt() + drive_.FATsectors;
  DebugOutputTimed(StrFormat("TFATdrive.FindLostData: Scanning region between last FAT and data area, sectors %u - "
                             "%u (there will be the root)...",
                             first, drive_.FirstDataSector),
                   1);
  // The region ends where the data area's first cluster begins.
  for (uint32_t s = first; s < drive_.FirstDataSector; ++s) {
    Pump();
    uint32_t parent = 0;
    if (s > rootReached_ && !drive_.Analyser().IsDotDirectory(drive_, 0, parent, s) &&
        drive_.Analyser().IsDirectoryCluster(drive_, 0, s)) {
      AddPlaceholder(0, s, FormatCountText(Translate("sector %D (root)"), s), true);
      MarkFolderClustersUncached(0, s);
    }
    if (dialog_.TimeToUpdate()) {
      dialog_.SetTexts(u"", FormatCountText(Translate("Scanning sector %D"), s),
                       FormatCountText(Translate("Lost directories found: %D"),
                                       static_cast<int64_t>(drive_.LostDir->ChildCount())),
                       u"", u"");
      ProcessMainFormMessages();
      if (dialog_.Cancel) break;
    }
  }
  return !dialog_.Cancel;
}

bool TFATLostSearch::SkipAsBad(uint32_t cluster) {
  if (!drive_.SkipBadClusters) return false;
  const uint32_t copy = drive_.FATCopy > 0 ? drive_.FATCopy - 1u : 0u;
  return TFATAnalyser::ClassifyFATEntry(drive_.FATtype, drive_.GetFAT(cluster, copy)) == fekBad;
}

void TFATLostSearch::ExamineCluster(uint32_t c, TClusterBlockReader& reader, TRawClusterFeeder* feeder) {
  TFATAnalyser& analyser = drive_.Analyser();
  uint32_t parent = 0;
  const bool folder = analyser.IsDotDirectory(drive_, c, parent, 0) && !analyser.IsEmptyDotFolder(drive_, c, 0);
  const bool root =
      !folder && analyser.IsDirectoryCluster(drive_, c, 0) && analyser.HasSingleLabelRecord(drive_, c, 0);
  if (folder || root) {
    const std::u16string name = u"cluster " + NumberText(c);
    AddPlaceholder(c, 0, root ? u"(" + Translate("Root") + u") " + name : name, root);
    MarkFolderClustersUncached(c, 0);
    return;
  }
  if (!feeder) return;
  // The run of unmarked clusters from c on is read at once; its clusters
  // come from the block until the run ends.
  const int64_t runLimit = std::min<int64_t>(static_cast<int64_t>(end_) + 1, static_cast<int64_t>(c) + blockClusters_);
  const int64_t run = bitmap_.NextSet(static_cast<int64_t>(c) + 1, runLimit) - c;
  if (reader.Load(c, run, true)) feeder->Feed(reader, c);
}

void TFATLostSearch::UpdateScanTexts(uint32_t cluster) {
  int64_t folders = 0, files = 0;
  for (size_t i = 0; i < drive_.LostDir->ChildCount(); ++i) {
    const TCustomItem* item = drive_.LostDir->Child(i);
    if (dynamic_cast<const TFATDirectory*>(item)) ++folders;
    else if (dynamic_cast<const TFATFile*>(item)) ++files;
  }
  dialog_.SetTexts(u"", FormatCountText(Translate("Scanning cluster %D"), cluster),
                   FormatCountText(Translate("Lost directories found: %D"), folders),
                   FormatCountText(Translate("Lost files found: %D"), files), u"");
  ProcessMainFormMessages();
}

void TFATLostSearch::ScanClusters() {
  DebugOutputTimed(StrFormat("TFATdrive.FindLostData:: Scanning clusters and finding files/directories, clusters %u "
                             "- %u...",
                             start_, end_),
                   1);
  const uint32_t spc = drive_.BootSector.SecPerClus();
  TClusterBlockReader reader(drive_, static_cast<int64_t>(drive_.FirstDataSector) - 2 * static_cast<int64_t>(spc),
                             spc, drive_.BytePerClus, blockClusters_);
  TRawScanScope raw(options_.FindLostFiles ? std::make_unique<TRawAnalyser>() : nullptr);
  std::optional<TRawClusterFeeder> feeder;
  if (raw.Get()) {
    raw.Get()->AnalyseSecStart(&drive_, drive_.OtherLostDir.get());
    feeder.emplace(*raw.Get(), drive_.Device, spc, drive_.SectorSize());
  }
  const int64_t limit = static_cast<int64_t>(end_) + 1;
  int64_t c = start_;
  while (c < limit) {
    Pump();
    if (bitmap_.Test(c)) {
      // A stretch of marked clusters is passed over at once; the texts are
      // kept current on the way.
      c = bitmap_.NextClear(c, limit);
      if (c >= limit) break;
    } else {
      const auto cluster = static_cast<uint32_t>(c);
      bitmap_.Set(c);
      try {
        if (!SkipAsBad(cluster)) ExamineCluster(cluster, reader, feeder ? &*feeder : nullptr);
      } catch (const std::exception& e) {
        DebugException("TFATdrive.FindLostData (cluster scan)", e, 1);
      }
      dialog_.StepProgress();
      ++c;
    }
    if (dialog_.TimeToUpdate()) {
      UpdateScanTexts(static_cast<uint32_t>(std::min<int64_t>(c, end_)));
      if (dialog_.Cancel) break;
    }
  }
  raw.Stop();
  if (dialog_.Cancel)
    DebugOutput(StrFormat("TFATdrive.FindLostData: User Canceled at cluster: %lld", static_cast<long long>(c)), 1);
  else
    DebugOutput("TFATdrive.FindLostData ...done (scanning clusters)", 1);
  DebugOutput(StrFormat("%zu items found", drive_.LostDir->ChildCount()), 1);
}

void TFATLostSearch::Run() {
  drive_.ResetLostFolders();
  TLostSearchScope scope(drive_.Device, dialog_);
  scope_ = &scope;
  struct TEnd {
    TFATLostSearch* search;
    ~TEnd() {
      search->scope_ = nullptr;
      DebugOutputTimed("TFATdrive.FindLostData ...done (Finding lost data)", 1);
      DebugOutput(kRule, 1);
      DebugOutput("", 1);
    }
  } end{this};
  dialog_.Total = static_cast<int64_t>(end_) - start_ + 1;
  dialog_.Step = 1;
  dialog_.UpdateInterval = 500;
  dialog_.Init(Translate("Find lost data - Please wait..."), u"", u"", u"", u"", true, true, true);
  dialog_.SetShowTimeRemaining(true);
  dialog_.Show();

  DebugOutputTimed("TFATdrive.FindLostData: Scanning and marking all directories accessible by root...", 1);
  MarkFolderClustersUncached(drive_.RootClus, drive_.FirstRootDirSecNum);
  const int64_t lastBit = static_cast<int64_t>(end_) + 1;
  DebugOutput(StrFormat("TFATdrive.FindLostData: Used clusters: %lld of %lld",
                        static_cast<long long>(lastBit - bitmap_.CountClear(0, lastBit)),
                        static_cast<long long>(lastBit)),
              1);
  if (dialog_.Cancel) return;
  if (drive_.FATtype != ftFAT32 && !ScanRootRegion()) return;
  ScanClusters();
}

}  // namespace

uint32_t TFATdrive::LastClusterOnMedium() const {
  const uint32_t last = CountOfClusters + 1;
  const uint32_t spc = BootSector.SecPerClus();
  if (!Device || Device->TotalSec <= 0 || spc == 0 || SectorSize() == 0) return last;
  int64_t sectors = PartSectors > 0 ? PartSectors : Device->TotalSec - PartOfs;
  sectors = std::min(sectors, Device->TotalSec - PartOfs) * std::max<int64_t>(Device->BytesPerSector, 1) / SectorSize();
  if (sectors <= static_cast<int64_t>(FirstDataSector)) return 1;
  return static_cast<uint32_t>(std::min<int64_t>(last, (sectors - FirstDataSector) / spc + 1));
}

bool TFATdrive::FindLostData() {
  if (!LostDir || !OtherLostDir || CountOfClusters == 0 || BytePerClus == 0) {
    DebugOutput("TFATdrive.FindLostData: the drive is not mounted", 1);
    return false;
  }
  const uint32_t last = CountOfClusters + 1;
  uint32_t start = 2, end = last;
  if (AskClusterRange) {
    ClusterDialog.StartCluster = 2;
    ClusterDialog.EndCluster = last;
    ClusterDialog.BytesPerCluster = static_cast<uint16_t>(std::min<uint32_t>(BytePerClus, 0xFFFF));
    if (!ClusterDialog.Execute()) return false;
    start = ClusterDialog.StartCluster;
    end = ClusterDialog.EndCluster;
  }
  DebugOutput(kRule, 1);
  DebugOutputTimed(StrFormat("TFATdrive.FindLostData: User selected FindLostData (cluster %u - %u)...", start, end), 1);
  // The data area holds clusters 2 .. CountOfClusters + 1 only: a typed
  // range is cut to them, and to the clusters the medium holds where a
  // damaged boot sector claims more.
  if (start < 2) start = 2;
  if (end > last) end = last;
  const uint32_t held = LastClusterOnMedium();
  if (end > held) {
    DebugOutput(StrFormat("TFATdrive.FindLostData: end cluster %u limited to %u, the last one on the medium", end, held), 1);
    end = held;
  }
  if (start >= end) return false;
  TStatusDialog localDialog;
  TStatusDialog& dialog = LostDataDialog ? *LostDataDialog : localDialog;
  const TLostDataOptions options = GetLostDataOptions();
  TFATLostSearch search(*this, dialog, options, start, end);
  search.Run();
  return true;
}
