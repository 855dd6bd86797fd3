// The lost-data search of an NTFS drive: the free clusters (or a range the
// user chooses) are read in blocks and searched for MFT records that lie
// outside the MFT; what they describe goes below placeholders in "Lost", and
// clusters that hold no record go to the raw signature scan ("Other Lost").
// Afterwards the found folders are read and the placeholders merged into the
// folders they stand for.
#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "core/debugbox.h"
#include "core/hashtables64.h"
#include "core/mainsurface.h"
#include "core/numbertext.h"
#include "core/placeholders.h"
#include "core/statusdlg.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "core/wildcard.h"
#include "core/clusterdialog.h"
#include "engine/devices/device.h"
#include "engine/model/clusterblockreader.h"
#include "engine/model/lostdataoptions.h"
#include "engine/model/lostfoldermerge.h"
#include "engine/model/lostsearchscope.h"
#include "engine/model/modelswitches.h"
#include "engine/model/rawclusterfeeder.h"
#include "engine/model/scanbitmap.h"
#include "engine/ntfs/ntfsdirectory.h"
#include "engine/ntfs/ntfsdrive.h"
#include "engine/ntfs/ntfsfile.h"
#include "engine/ntfs/ntfslayout.h"
#include "engine/ntfs/ntfslostfolders.h"
#include "engine/rawscan/rawanalyser.h"

namespace {

// NTFS fixes the root folder at this record number.
constexpr int64_t kRootRecord = 5;
constexpr uint16_t kRecordInUse = 0x0001;
constexpr uint16_t kRecordIsFolder = 0x0002;
// The records before this are the volume's own.
constexpr int64_t kFirstUnnamedCandidate = 16;
// The most bytes the cluster scan reads at once.
constexpr int64_t kMaxScanBlockBytes = kScanBlockClusters * 65536;
// The largest cluster number the range prompt can show.
constexpr int64_t kMaxPromptCluster = 0xFFFFFFFFll;

std::u16string Phase(int phase, int phases) {
  return FillPlaceholders(Translate("Phase %d of %d"), {NumberText(phase), NumberText(phases)});
}

// An empty list matches nothing, so a search with masks switched on but none given lists no files
// from records.
bool MatchesAnyMask(const std::u16string& name, const std::vector<std::u16string>& masks) {
  for (const std::u16string& mask : masks)
    if (WildcardMatch(name, mask)) return true;
  return false;
}

// One run of the search over one drive.
class TNTFSLostSearch {
 public:
  // Only references are kept, so the drive, the dialog and the options must outlive the search.
  TNTFSLostSearch(TNTFSdrive& drive, TStatusDialog& dialog, const TLostDataOptions& options)
      : drive_(drive), dialog_(dialog), options_(options) {}

  // Steps 2 to 10 of the search over clusters [start, end] (end already
  // limited to the volume).
  void Run(int64_t start, int64_t end);

 private:
  // Marks the clusters that are not to be scanned: the cluster bitmap's used
  // clusters, or, without one, every run of every record in use.
  void MarkClustersInUse(TScanBitmap& bitmap);
  // Marks every run of every non-resident attribute of each MFT record in
  // use; false when cancelled.
  bool MarkRunsOfLiveRecords(TScanBitmap& bitmap);
  // Examines a "FILE" record found at the partition-relative sector.
  void ExamineRecord(const uint8_t* bytes, int64_t sector);
  // Lists every base record in use that no folder's index names (its entry
  // was lost, or lies in an index block that cannot be read) below its
  // parent's placeholder, read by its number. False when cancelled.
  bool AddUnnamedLiveRecords();
  // Sets named[n] for every record n that the index of a folder in use
  // names; false when cancelled.
  bool MarkNamedRecords(std::vector<bool>& named);
  // Shows the MFT pass's progress at record r of records; false when
  // cancelled.
  bool UpdateRecordTexts(int64_t r, int64_t records);

  // True when the unnamed data attribute of a found (non-folder) record can
  // be used: it lies in the record itself, or the record's attribute list
  // names an extension record of the current MFT whose base reference is
  // exactly the found record's own number and sequence.
  bool HasOwnData(const std::vector<uint8_t>& record);
  void ScanClusters(int64_t start, int64_t end, TScanBitmap& bitmap, TRawAnalyser* raw);
  void RebuildFolders();
  void UpdateScanTexts(int64_t cluster);

  TNTFSdrive& drive_;
  TStatusDialog& dialog_;
  const TLostDataOptions& options_;
  // Used by both the cluster scan and the pass over records in use, with the parent's record
  // number, so that finds of either kind with the same parent share one table.
  THashTable64 placeholders_;
  // Maps a found folder's own record number to its TNTFSDirectory, stored as an integer. The table
  // does not own the folders; they must stay alive until the merge has run.
  THashTable64 folders_;
  // Besides being shown, this count sets the length of the progress bar for the merge.
  int64_t lostFolders_ = 0;
  // Counts files found through their records and files found by the raw scan alike.
  int64_t lostFiles_ = 0;
  // Clusters the scan passed over because they were marked, for the debug output.
  int64_t skipped_ = 0;
  int64_t toScan_ = 0;
  // Working copy of the record under examination, kept as a member so that its memory is reused
  // from one record to the next.
  std::vector<uint8_t> record_;
};

// Handling the form's messages here is what lets a press of Cancel take effect, so a caller has to
// test Cancel again afterwards.
void TNTFSLostSearch::UpdateScanTexts(int64_t cluster) {
  dialog_.SetTexts(u"", FormatCountText(Translate("Scanning cluster %D"), cluster),
                   FormatCountText(Translate("Lost directories found: %D"), lostFolders_),
                   FormatCountText(Translate("Lost files found: %D"), lostFiles_), u"");
  ProcessMainFormMessages();
}

// Cancel is tested on entry and once more at the end, because it can be set while the messages are
// handled.
bool TNTFSLostSearch::UpdateRecordTexts(int64_t r, int64_t records) {
  if (dialog_.Cancel) return false;
  if (dialog_.TimeToUpdate()) {
    dialog_.SetTexts(u"", Translate("Scanning:"),
                     Translate("MFT entry:") + Utf8ToUtf16(StrFormat(" %lld / %lld", static_cast<long long>(r),
                                                                       static_cast<long long>(records - 1))),
                     u"", u"");
    ProcessMainFormMessages();
  }
  return !dialog_.Cancel;
}

// Walks the whole MFT and marks the clusters that each record's run lists name. It serves as a
// replacement for the cluster bitmap when the drive has none.
bool TNTFSLostSearch::MarkRunsOfLiveRecords(TScanBitmap& bitmap) {
  const int64_t records = drive_.MappedMFTRecords();
  DebugOutput(StrFormat("TNTFSdrive.FindLostData: MFT entries: %lld", static_cast<long long>(records)), 1);
  std::vector<uint8_t> record;
  for (int64_t r = 0; r < records; ++r) {
    if (!UpdateRecordTexts(r, records)) return false;
    // The clusters of a record that cannot be read stay unmarked, so they are scanned like free
    // ones.
    if (!drive_.ReadFileRecord(static_cast<uint64_t>(r), record)) continue;
    const auto header = ParseRecordHeader(record);
    if (!header || !(header->Flags & kRecordInUse)) continue;
    // Extension records are not left out: the runs of a file with many attributes can lie in them,
    // and those clusters are just as much in use.
    TNTFSAttrWalker walker(record);
    while (auto attr = walker.Next()) {
      if (!attr->NonResident) continue;
      TNTFSRunList runs;
      runs.Append(attr->RunList(record), attr->FirstVcn, drive_.CountOfClusters);
      // A sparse extent has no clusters on the drive, so its Lcn must not reach the bitmap.
      for (const TNTFSExtent& e : runs.Extents())
        if (!e.IsSparse()) bitmap.SetRange(e.Lcn, e.Length);
    }
  }
  return true;
}

void TNTFSLostSearch::MarkClustersInUse(TScanBitmap& bitmap) {
  if (!drive_.ClusBitmap.empty()) {
    DebugOutputTimed(StrFormat("TNTFSdrive.FindLostData: copying MFT $bitmap data... clusBitmapSize=%zu",
                               drive_.ClusBitmap.size()),
                     1);
    bitmap.CopyFrom(drive_.ClusBitmap);
    return;
  }
  DebugOutputTimed("TNTFSdrive.FindLostData: marking system files as scanned...", 1);
  DebugOutputTimed("TNTFSdrive.FindLostData: Marking all MFT entries as scanned, as their are not lost data...", 1);
  // The result can be ignored: a cancelled pass leaves the marks incomplete, but Run tests Cancel
  // before it starts the cluster scan.
  MarkRunsOfLiveRecords(bitmap);
}

bool TNTFSLostSearch::HasOwnData(const std::vector<uint8_t>& record) {
  // The data must begin in this record. A piece that starts at a later VCN is not enough by
  // itself, and the attribute list is then asked for the first piece.
  if (auto data = FindAttributeSimple(record, atData, 0); data && (!data->NonResident || data->FirstVcn == 0))
    return true;
  const auto list = FindAttributeSimple(record, atAttributeList, 0);
  const auto header = ParseRecordHeader(record);
  // A list that is itself non-resident is not followed. The size test covers the record number
  // read at byte 44.
  if (!list || list->NonResident || !header || record.size() < 48) return false;
  // Builds the reference an extension record would hold to this one: sequence 3 and number 100
  // give 0x0003000000000064.
  const uint64_t own = (static_cast<uint64_t>(header->SequenceNumber) << 48) | GetLE32(&record[44]);
  std::vector<uint8_t> extension;
  for (const TNTFSAttrListEntry& entry : ParseAttributeList(list->Value(record))) {
    // Only the entry for the first piece of the unnamed data counts, and the first such entry
    // decides the result.
    if (entry.Type != atData || !entry.Name.empty() || entry.FirstVcn != 0) continue;
    const uint64_t number = MFTRecordNumber(entry.Reference);
    if (!drive_.ReadFileRecord(number, extension)) return false;
    const auto ext = ParseRecordHeader(extension);
    // The extension record may have been given to another file since the found record was written.
    // Comparing number and sequence keeps that other file's data from being taken for this one's.
    return ext && ext->BaseReference == own && FindAttributeSimple(extension, atData, 0).has_value();
  }
  return false;
}

// Turns the record into a child of its parent's placeholder, or drops it when it has no usable
// name, is a system file of the root, has no data of its own or matches no mask. The tests come
// before FindOrCreateLostFolder, so a dropped record leaves no empty placeholder behind.
void TNTFSLostSearch::ExamineRecord(const uint8_t* bytes, int64_t sector) {
  // The fix-up writes in place, and bytes points into the block being scanned, which the raw scan
  // may still read; hence the copy.
  record_.assign(bytes, bytes + drive_.BytesPerFileRecord);
  ApplyFixup(record_.data(), record_.size());
  const auto name = FindFileNameAttribute(record_);
  if (!name || name->Name.empty()) return;
  const auto parent = static_cast<int64_t>(MFTRecordNumber(name->ParentReference));
  // The name only counts against a record whose parent is the root; a file of the same name in
  // another folder is kept.
  if (parent == kRootRecord && IsNTFSSystemFileName(name->Name)) return;
  bool deleted = false;
  if (!name->IsFolder()) {
    if (!HasOwnData(record_)) return;
    // The mark comes from a real size of 0 in the file-name value, not from the record's flags.
    // Folders are not marked.
    deleted = name->RealSize == 0;
    // Masks apply to files only. A folder is kept whatever its name, since files that match may
    // turn up below it.
    if (options_.FindWithMask && !MatchesAnyMask(name->Name, options_.MaskList)) return;
  }
  TNTFSDirectory* folder = FindOrCreateLostFolder(drive_, placeholders_, parent);
  if (!folder) return;
  // The count before and after shows whether a child was added, and the new one is then taken from
  // the end of the list.
  const size_t before = folder->ChildCount();
  // The last argument is 0 because the record was found by its place on the drive;
  // AddUnnamedLiveRecords, which reads records by number, passes the number there.
  AddNTFSfile(*folder, *name, deleted, &record_, 0);
  if (folder->ChildCount() == before) return;
  TCustomItem* item = folder->Child(folder->ChildCount() - 1);
  if (auto* found = dynamic_cast<TNTFSDirectory*>(item)) {
    // Remembers where the record was found, as a sector relative to the partition.
    found->MFTsec = sector;
    ++lostFolders_;
  } else if (auto* file = dynamic_cast<TNTFSFile*>(item)) {
    file->MFTsec = sector;
    ++lostFiles_;
  }
}

// Reads the index of each folder in use and notes the records its entries refer to. The size of
// named sets how many records are visited.
bool TNTFSLostSearch::MarkNamedRecords(std::vector<bool>& named) {
  const auto records = static_cast<int64_t>(named.size());
  std::vector<uint8_t> record;
  for (int64_t r = 0; r < records; ++r) {
    if (!UpdateRecordTexts(r, records)) return false;
    if (!drive_.ReadFileRecord(static_cast<uint64_t>(r), record)) continue;
    const auto header = ParseRecordHeader(record);
    // Both flags must be set: 0x03 passes, while 0x01 (a file) and 0x02 (a deleted folder) do not.
    // Extension records are left out, as their base record stands for the folder.
    if (!header || (header->Flags & (kRecordInUse | kRecordIsFolder)) != (kRecordInUse | kRecordIsFolder) ||
        header->BaseReference != 0)
      continue;
    // A temporary folder object with just the drive and record number filled in is enough to walk
    // the index; it is not added to the tree.
    TNTFSDirectory folder;
    folder.Drive = &drive_;
    folder.MFTfileRef = r;
    ForEachNTFSDirEntry(
        folder,
        [&named, records](uint64_t reference, const std::vector<uint8_t>*, const TNTFSFileName&) {
          const uint64_t number = MFTRecordNumber(reference);
          // An index entry can refer to a record behind the mapped part of the MFT, which would be
          // an index past the end of named.
          if (number < static_cast<uint64_t>(records)) named[static_cast<size_t>(number)] = true;
          return true;
        },
        false);
  }
  return true;
}

// Works in two passes over the MFT. All folders must have been read before any record can be
// called unnamed, because the folder that names a record may come much later than the record.
bool TNTFSLostSearch::AddUnnamedLiveRecords() {
  const int64_t records = drive_.MappedMFTRecords();
  std::vector<bool> named(static_cast<size_t>(records), false);
  DebugOutputTimed("TNTFSdrive.FindLostData: looking for records in use that no folder names...", 1);
  // After a cancel the marks are incomplete, and records that a folder does name would be listed
  // as lost.
  if (!MarkNamedRecords(named)) return false;
  std::vector<uint8_t> record;
  int64_t found = 0;
  for (int64_t r = kFirstUnnamedCandidate; r < records; ++r) {
    if (!UpdateRecordTexts(r, records)) return false;
    // The mark is tested first, so a record that a folder names costs no second read.
    if (named[static_cast<size_t>(r)] || !drive_.ReadFileRecord(static_cast<uint64_t>(r), record)) continue;
    const auto header = ParseRecordHeader(record);
    if (!header || !(header->Flags & kRecordInUse) || header->BaseReference != 0) continue;
    const auto name = FindFileNameAttribute(record);
    if (!name || name->Name.empty()) continue;
    const auto parent = static_cast<int64_t>(MFTRecordNumber(name->ParentReference));
    // A record that gives itself as parent would end up below its own placeholder.
    if (parent == r) continue;
    if (!name->IsFolder() && options_.FindWithMask && !MatchesAnyMask(name->Name, options_.MaskList)) continue;
    TNTFSDirectory* folder = FindOrCreateLostFolder(drive_, placeholders_, parent);
    if (!folder) continue;
    const size_t before = folder->ChildCount();
    // The record is in use, so it is added without the deleted mark.
    AddNTFSfile(*folder, *name, false, &record, r);
    if (folder->ChildCount() == before) continue;
    ++found;
    if (folder->Child(folder->ChildCount() - 1)->AsDirectory())
      ++lostFolders_;
    else
      ++lostFiles_;
  }
  DebugOutputTimed(StrFormat("TNTFSdrive.FindLostData: %lld records in use that no folder names",
                             static_cast<long long>(found)),
                   1);
  return true;
}

// Goes from start to end and handles each cluster in one of three ways: marked ones are skipped,
// unreadable ones are stepped over, and the others are searched for records. A cluster that does
// not begin with a record goes to the raw scan when there is one.
void TNTFSLostSearch::ScanClusters(int64_t start, int64_t end, TScanBitmap& bitmap, TRawAnalyser* raw) {
  const int64_t spc = drive_.SectorsPerCluster();
  const int64_t clusterBytes = drive_.BytesPerClus;
  const int64_t recordBytes = drive_.BytesPerFileRecord;
  // With 8 sectors per cluster and 2 per record this gives 4 places to look at. A cluster smaller
  // than a record still gets one.
  const int64_t recordsPerCluster = std::max<int64_t>(1, spc / std::max<int64_t>(1, drive_.SecPerFileRecord));
  // Large clusters are read in fewer per block, so a block stays as large
  // as 128 clusters of 64 KiB at most.
  const int64_t blockClusters = std::clamp<int64_t>(kMaxScanBlockBytes / clusterBytes, 1, kScanBlockClusters);
  TClusterBlockReader reader(drive_, 0, static_cast<uint32_t>(spc), static_cast<uint32_t>(clusterBytes),
                             blockClusters);
  // Stays empty without an analyser, and the scan then looks for MFT records only.
  std::optional<TRawClusterFeeder> feeder;
  if (raw) feeder.emplace(*raw, drive_.Device, static_cast<uint32_t>(spc), static_cast<uint32_t>(clusterBytes / std::max<int64_t>(spc, 1)));
  int errorCount = 0;
  int64_t c = start;
  while (c <= end) {
    if (dialog_.Cancel) break;
    if (dialog_.TimeToUpdate()) {
      UpdateScanTexts(c);
      // UpdateScanTexts handles messages, so Cancel may have been set since the test above.
      if (dialog_.Cancel) break;
    }
    if (bitmap.Test(c)) {
      // A stretch of marked clusters is passed over at once.
      const int64_t next = std::min(bitmap.NextClear(c, end + 1), end + 1);
      // With c at 100 and the next clear cluster at 250, this adds 150. The search is limited to
      // end + 1, so a marked stretch that runs past the range counts only up to its end.
      skipped_ += next - c;
      c = next;
      continue;
    }
    // Only unmarked clusters move the bar, which matches the total that Run sets from the count of
    // unused clusters.
    dialog_.StepProgress();
    // The run of clusters still to scan is read at once.
    if (!reader.Load(c, bitmap.NextSet(c, end + 1) - c, false)) {
      DebugOutput(StrFormat("TNTFSdrive.FindLostData: error reading cluster block-scanclus=%lld clustoread=%lld - "
                            "MoveToReadableArea",
                            static_cast<long long>(c), static_cast<long long>(std::min(blockClusters, end - c + 1))),
                  1);
      // Marked as if scanned, so that the cluster is passed over should the scan come to it again.
      bitmap.Set(c);
      // Kept for the message below, which names the cluster that failed even if c has moved on by
      // then.
      const int64_t from = c;
      // The count goes up with each failure, and a refusal here ends the whole scan.
      if (!TCustomDrive::MoveToReadableArea(c, errorCount++, end)) {
        DebugOutput(StrFormat("TNTFSdrive.FindLostData: to many read errors (errorCount=%d) / scanSec %lld is near "
                              "endSec %lld - giving up!scanclus=%lld",
                              errorCount, static_cast<long long>(c * spc), static_cast<long long>(end * spc),
                              static_cast<long long>(from)),
                    1);
        break;
      }
      continue;
    }
    // Only failures in a row count; one readable block starts the count anew.
    errorCount = 0;
    // Marked before the cluster is examined, so it counts as scanned even when an exception cuts
    // the examination short.
    bitmap.Set(c);
    try {
      const uint8_t* cluster = reader.At(c);
      const int64_t blockBytes = reader.BytesFrom(c);
      for (int64_t k = 0; k < recordsPerCluster; ++k) {
        const int64_t offset = k * recordBytes;
        // Where a cluster is smaller than a record, the record reaches into the clusters behind
        // it. The test is therefore against the bytes loaded from c on, not against the cluster's
        // size, and keeps the read inside the block.
        if (offset + recordBytes > blockBytes) continue;
        const uint8_t* at = cluster + offset;
        if (IsFileRecord({at, static_cast<size_t>(recordBytes)})) {
          // Record 3 of cluster 1000, with 8 sectors per cluster and 2 per record, lies at sector
          // 8000 + 6 = 8006.
          ExamineRecord(at, c * spc + k * drive_.SecPerFileRecord);
        } else if (k == 0 && feeder) {
          // A cluster is fed at most once, when its first place holds no record. One feed can
          // complete any number of files, so the difference in the feeder's count is added.
          const int64_t found = feeder->FilesFound();
          feeder->Feed(reader, c);
          lostFiles_ += feeder->FilesFound() - found;
        }
      }
    } catch (const std::exception& e) {
      // An exception costs only the rest of this cluster; the scan goes on with the next one.
      DebugOutputTimed(StrFormat("TNTFSdirectory.Findlostdata (clusterscan): EXCEPTION occured %s at address %p",
                                 e.what(), static_cast<const void*>(&e)),
                       1);
    }
    ++c;
  }
  if (dialog_.Cancel)
    DebugOutput(StrFormat("TNTFSdrive.FindLostData: user canceled at cluster: %lld", static_cast<long long>(c)), 1);
}

// Works in two phases. First the children of every found folder are read and the folders entered
// in folders_ by record number; then MergeLostFolders uses that table to join placeholders with
// the folders they stand for. The table must be complete before the merge begins.
void TNTFSLostSearch::RebuildFolders() {
  TCustomDirectory& lost = *drive_.LostDir;
  DebugOutput("TNTFSdrive.FindLostData: Building dir structure: Adding lost directories' children...", 1);
  const std::vector<std::u16string>* masks = options_.FindWithMask ? &options_.MaskList : nullptr;
  dialog_.Total = std::max<int64_t>(0, static_cast<int64_t>(lost.ChildCount()) - 1);
  dialog_.Step = 1;
  dialog_.Init(Translate("Find lost data - Please wait..."), Translate("Building directory structure..."), Phase(1, 2),
               u"", u"", true, true, false);
  dialog_.ResetProgress();
  dialog_.SetShowTimeRemaining(true);
  dialog_.Show();
  // Collected beforehand, so the loop below runs over a fixed list even if the children of Lost
  // change in the meantime.
  std::vector<TCustomDirectory*> placeholders;
  for (size_t i = 0; i < lost.ChildCount(); ++i)
    if (TCustomDirectory* p = lost.Child(i) ? lost.Child(i)->AsDirectory() : nullptr) placeholders.push_back(p);
  try {
    for (TCustomDirectory* placeholder : placeholders) {
      for (size_t i = 0; i < placeholder->ChildCount(); ++i) {
        auto* folder = dynamic_cast<TNTFSDirectory*>(placeholder->Child(i));
        // Files below a placeholder have no children to read.
        if (!folder) continue;
        ReadLostFolderChildren(*folder, masks);
        // A folder that did not learn its number cannot be found by one.
        if (folder->MFTfileRef > 0) folders_.Put(folder->MFTfileRef, reinterpret_cast<intptr_t>(folder));
      }
      dialog_.StepProgress();
      ProcessMainFormMessages();
      if (dialog_.Cancel) break;
    }
  } catch (const std::exception& e) {
    // The handler stands outside the loops, so an exception ends the reading of folders, but the
    // merge still runs with those entered so far.
    DebugOutputTimed(StrFormat("TNTFSdirectory.FindLostData: (Adding lost dirs) EXCEPTION occured %s at address %p",
                               e.what(), static_cast<const void*>(&e)),
                     1);
  }
  // A cancel here leaves the placeholders unmerged; what was found stays listed below them.
  if (dialog_.Cancel) return;

  DebugOutputTimed("TNTFSdrive.FindLostData: Building dir structure: Merging lost directories...", 1);
  dialog_.Hide();
  dialog_.Total = lostFolders_;
  dialog_.ResetProgress();
  dialog_.SetTexts(u"", u"", Phase(2, 2), u"", u"");
  dialog_.Show();
  TLostFolderMergeRules rules = NTFSLostFolderMergeRules();
  rules.OnError = [](const std::exception& e, int64_t index) {
    DebugOutputTimed(StrFormat("TNTFSdirectory.FindLostData: (merging dirs loop) EXCEPTION occured %s at address %p; "
                               "i=%lld",
                               e.what(), static_cast<const void*>(&e), static_cast<long long>(index)),
                     1);
  };
  try {
    MergeLostFolders(lost, folders_, rules, [this](int64_t) {
      dialog_.StepProgress();
      ProcessMainFormMessages();
      // Cancel is passed on to the merge through this result.
      return !dialog_.Cancel;
    });
  } catch (const std::exception& e) {
    DebugOutputTimed(StrFormat("TNTFSdirectory.FindLostData: (end of merging dirs) EXCEPTION occured %s at address %p",
                               e.what(), static_cast<const void*>(&e)),
                     1);
  }
  // The merge can take many entries out of Lost, so the list's spare memory is given back.
  if (lost.Children) lost.Children->shrink_to_fit();
}

// Runs the stages in a fixed order: mark the clusters in use, scan the rest, list the records in
// use that no folder names, finish the raw scan, then rebuild the folders. Each stage relies on
// the ones before it, as the rebuild works on everything found until then.
void TNTFSLostSearch::Run(int64_t start, int64_t end) {
  TLostSearchScope scope(drive_.Device, dialog_);
  drive_.ResetLostFolders();

  // An end below start gives 0, not a negative total.
  const int64_t rangeCount = std::max<int64_t>(0, end - start + 1);
  dialog_.Total = rangeCount;
  dialog_.Step = 1;
  dialog_.UpdateInterval = 500;
  dialog_.Init(Translate("Find lost data - Please wait..."), u"", u"", u"", u"", true, false, false);
  dialog_.Show();

  // Bits for every cluster of the volume and the range; nothing past them is
  // ever set or tested.
  const int64_t bits = std::max({drive_.CountOfClusters, static_cast<int64_t>(drive_.ClusBitmap.size()) * 8, end + 1});
  TScanBitmap bitmap(bits);
  // Must come before the count of clear bits and the scan, which both take an unmarked cluster as
  // one to be searched.
  MarkClustersInUse(bitmap);

  // The bitmap takes the range without its last position, hence end + 1.
  const int64_t unused = start <= end ? bitmap.CountClear(start, end + 1) : 0;
  DebugOutput(StrFormat("TNTFSdrive.FindLostData: cluscount=%lld, clusUnusedCount=%lld (unused clusters will be "
                        "scanned now)",
                        static_cast<long long>(rangeCount), static_cast<long long>(unused)),
              1);
  DebugOutput(StrFormat("TNTFSdrive.FindLostData: used clusters: %lld of %lld",
                        static_cast<long long>(rangeCount - unused), static_cast<long long>(rangeCount)),
              1);
  DebugOutputTimed("TNTFSdrive.FindLostData: Now find (really) lost data...", 1);
  toScan_ = unused;
  // The bar changes from the size of the range to the clusters really to be read: with 1000 in the
  // range and 700 marked, the total becomes 300.
  dialog_.Total = unused;
  dialog_.ResetProgress();
  dialog_.SetShowTimeRemaining(true);
  const int64_t recordsPerCluster =
      std::max<int64_t>(1, drive_.SectorsPerCluster() / std::max<int64_t>(1, drive_.SecPerFileRecord));
  DebugOutput(StrFormat("TNTFSdrive.FindLostData: MaxRecPerCluster=%lld BytesPerCluster=%u BytesPerFileRecord=%u",
                        static_cast<long long>(recordsPerCluster), drive_.BytesPerClus, drive_.BytesPerFileRecord),
              1);

  // Without the option for lost files there is no analyser, and the raw scan's steps below are
  // left out.
  TRawScanScope raw(options_.FindLostFiles ? std::make_unique<TRawAnalyser>() : nullptr);
  if (raw.Get()) raw.Get()->AnalyseSecStart(&drive_, drive_.OtherLostDir.get());

  if (start <= end && !dialog_.Cancel) ScanClusters(start, end, bitmap, raw.Get());
  // Needs the MFT and not the range, so it also runs when the range is empty.
  if (!dialog_.Cancel) AddUnnamedLiveRecords();
  // Remembered here because Cancel is cleared twice below, before and after the rebuild.
  const bool cancelled = dialog_.Cancel;

  DebugOutputTimed(StrFormat("TNTFSdirectory.Findlostdata: clusToScan=%lld, skipClusCount=%lld",
                             static_cast<long long>(toScan_), static_cast<long long>(skipped_)),
                   1);
  if (raw.Get()) {
    dialog_.SetTexts(u"", Translate("Detecting .MOF files (mainly Office files)"),
                     FormatCountText(Translate("Lost directories found: %D"), lostFolders_),
                     FormatCountText(Translate("Lost files found: %D"), lostFiles_), u"");
    // Also done after a cancel, so the raw scan is always brought to its end before the folders
    // are rebuilt.
    raw.Stop();
  }
  if (!cancelled) DebugOutput("TNTFSdrive.FindLostData: ...done with scanning clusters", 1);
  // The loops of RebuildFolders test Cancel. Clearing it lets the finds made before a cancel still
  // be put into folders.
  dialog_.Cancel = false;
  DebugOutput(StrFormat("TNTFSdrive.FindLostData: %lld clusters skipped, %d sectors skipped",
                        static_cast<long long>(skipped_), 0),
              1);
  DebugOutputTimed(StrFormat("TNTFSdrive.FindLostData: %zu items found", drive_.LostDir->ChildCount()), 1);

  if (options_.RebuildFolderStruc) {
    scope.SetCache(false);
    RebuildFolders();
    // A cancel during the rebuild is dropped here, since the search itself was complete by then.
    dialog_.Cancel = false;
  }
  // A cancelled cluster scan stays visible to the caller, which must not
  // take the search for complete.
  if (cancelled) dialog_.Cancel = true;
  DebugOutputTimed("TNTFSdrive.FindLostData: done ---------------------------------------------------------------------",
                   1);
}

}  // namespace

// Returns false when the drive is not mounted or the user declines the range prompt. A search
// cancelled on the way still returns true; the caller sees that from Cancel in the dialog it
// supplied.
bool TNTFSdrive::FindLostData() {
  // These tests also protect later steps: ScanClusters divides by the cluster size, and the finds
  // need both lost folders to go into.
  if (!LostDir || !OtherLostDir || CountOfClusters <= 0 || BytesPerFileRecord == 0 || BytesPerClus == 0) {
    DebugOutput("TNTFSdrive.FindLostData: the drive is not mounted", 1);
    return false;
  }
  // The limit holds without the prompt too, so both ways of starting search the same clusters at
  // most.
  const int64_t last = std::min(CountOfClusters - 1, kMaxPromptCluster);
  // Cluster 0, which holds the volume's boot sector, is not part of the default range.
  int64_t start = 1, end = last;
  if (AskClusterRange) {
    ClusterDialog.StartCluster = 1;
    ClusterDialog.EndCluster = static_cast<uint32_t>(std::max<int64_t>(last, 0));
    // The field has 16 bits, so clusters of 64 KiB are given as 65535 and not as 0.
    ClusterDialog.BytesPerCluster = static_cast<uint16_t>(std::min<uint32_t>(BytesPerClus, 0xFFFF));
    if (!ClusterDialog.Execute()) return false;
    start = ClusterDialog.StartCluster;
    end = ClusterDialog.EndCluster;
  }
  DebugOutput("TNTFSdrive.FindLostData: entered ---------------------------------------------------------------------",
              1);
  // A range past the volume's last cluster is cut at it: there is nothing
  // to read there, and the scan bitmap covers the volume.
  if (end > last) {
    DebugOutput(StrFormat("TNTFSdrive.FindLostData: end cluster %lld limited to %lld", static_cast<long long>(end),
                          static_cast<long long>(last)),
                1);
    // A start beyond the last cluster is left as it is. With start 500 and end cut to 400, Run
    // skips the cluster scan but still looks for unnamed records.
    end = last;
  }
  DebugOutputTimed(StrFormat("TNTFSdrive.FindLostData: user selected findLostData (cluster %lld - %lld)...",
                             static_cast<long long>(start), static_cast<long long>(end)),
                   1);
  TStatusDialog localDialog;
  // A dialog supplied by the caller is preferred, as the caller can then read Cancel afterwards;
  // the local one is gone when this method returns.
  TStatusDialog& dialog = LostDataDialog ? *LostDataDialog : localDialog;
  // Held in a local because the search keeps a reference to it until Run is done.
  const TLostDataOptions options = GetLostDataOptions();
  TNTFSLostSearch search(*this, dialog, options);
  search.Run(start, end);
  return true;
}
