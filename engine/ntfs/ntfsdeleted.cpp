#include "engine/ntfs/ntfsdeleted.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "core/debugbox.h"
#include "core/hashtables64.h"
#include "core/mainsurface.h"
#include "core/msgbox.h"
#include "core/statusdlg.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "engine/devices/device.h"
#include "engine/ntfs/ntfsdirectory.h"
#include "engine/ntfs/ntfsdrive.h"
#include "engine/ntfs/ntfslostfolders.h"

namespace {

constexpr uint64_t kRootRecord = 5;
constexpr uint64_t kFirstUserRecord = 16;
// The MFT is read in blocks of this many bytes.
constexpr int64_t kMFTScanBlockBytes = 4 << 20;

// The set bits among bits [first, end) of bitmap (which holds them all).
int64_t CountSetBits(const std::vector<uint8_t>& bitmap, int64_t first, int64_t end) {
  int64_t count = 0;
  while (first < end && (first & 7) != 0) {
    count += (bitmap[static_cast<size_t>(first >> 3)] >> (first & 7)) & 1;
    ++first;
  }
  // Whole 64-bit words, then whole bytes, then the last bits.
  while (end - first >= 64) {
    uint64_t word;
    std::memcpy(&word, &bitmap[static_cast<size_t>(first >> 3)], sizeof word);
    count += std::popcount(word);
    first += 64;
  }
  while (end - first >= 8) {
    count += std::popcount(static_cast<unsigned>(bitmap[static_cast<size_t>(first >> 3)]));
    first += 8;
  }
  for (; first < end; ++first) count += (bitmap[static_cast<size_t>(first >> 3)] >> (first & 7)) & 1;
  return count;
}

// total * 5 / 100 taken to the nearest whole number, halves to even.
int64_t FivePercentRounded(int64_t total) {
  const int64_t whole = total / 20, rest = total % 20;
  if (rest > 10 || (rest == 10 && (whole & 1))) return whole + 1;
  return whole;
}

// The sequence number a record gets when it is freed: one more, skipping 0.
uint16_t NextSequence(uint16_t sequence) { return sequence == 0xFFFF ? 1 : static_cast<uint16_t>(sequence + 1); }

// Whether a parent reference still names the record with this header: the
// same sequence number, or for a free record the number freeing gave it. A
// record used again for another file has moved on.
bool NamesRecord(uint64_t reference, const TNTFSRecordHeader& header) {
  const uint16_t sequence = MFTSequenceNumber(reference);
  if (sequence == 0 || header.SequenceNumber == sequence) return true;
  return !(header.Flags & 0x01) && header.SequenceNumber == NextSequence(sequence);
}

void StopBox(const char* english) { ShowMessageBox(Translate(english), u"", MsgKind::Error, mbOK); }

// One run of the deleted search over one drive.
class TDeletedSearch {
 public:
  TDeletedSearch(TNTFSdrive& drive, TStatusDialog* dialog) : drive_(drive), dialog_(dialog) {}

  void Run();

 private:
  // What the search knows of a record that is, or was, a folder.
  struct TFolderEntry {
    bool Read = false;  // the record could be read and holds a header
    TNTFSRecordHeader Header;
    std::optional<TNTFSFileName> Name;
    // The folder standing for the record below "Deleted"; nullptr until made.
    TNTFSDirectory* Folder = nullptr;
    // The placeholder "MFT n" of references that no longer name the record.
    TNTFSDirectory* Placeholder = nullptr;
    // Folder is being made: a reference back to it is a loop.
    bool Resolving = false;
  };

  // Reads the MFT bitmap; false (reported) when there is none or it cannot
  // be read. Bounded by the mapped MFT's records.
  bool LoadMFTBitmap(int64_t records);
  // True when the bitmap covers record r and marks it in use.
  bool MarkedInUse(int64_t r) const {
    return r < bitmapBits_ && ((bitmap_[static_cast<size_t>(r >> 3)] >> (r & 7)) & 1);
  }
  // True when every record of [first, end) is marked in use.
  bool AllMarkedInUse(int64_t first, int64_t end) const {
    return end <= bitmapBits_ && CountSetBits(bitmap_, first, end) == end - first;
  }
  // Reads records [first, end) into block_ in one read through the MFT's
  // extent map; false when that cannot be done (records are then read one
  // by one).
  bool ReadBlock(int64_t first, int64_t end);
  // Turns free record r (fixed up) into a deleted item when it holds a name.
  void Examine(int64_t r, const std::vector<uint8_t>& record);
  // The table entry of record p, read on first use.
  TFolderEntry& EntryOf(uint64_t p);
  // The folder that stands for the parent that reference names (depth
  // counts the folders followed up so far).
  TNTFSDirectory* CreateNewParent(uint64_t reference, int depth);
  // The placeholder of record p in "Deleted", made on first use.
  TNTFSDirectory* Placeholder(TFolderEntry& entry, uint64_t p);
  // Appends the item for name to folder and returns it as a folder (with an
  // empty children list) when it is one; nullptr otherwise.
  TNTFSDirectory* AddItem(TNTFSDirectory& folder, const TNTFSFileName& name, bool deleted,
                          const std::vector<uint8_t>* record, uint64_t number);
  void Step();

  TNTFSdrive& drive_;
  TStatusDialog* dialog_;
  TNTFSDirectory* deleted_ = nullptr;
  std::vector<uint8_t> bitmap_;
  int64_t bitmapBits_ = 0;
  std::vector<uint8_t> block_;
  std::vector<uint8_t> parentRecord_;
  // Record number -> entry (pointers into entries_, which never moves them).
  THashTable64 table_;
  std::deque<TFolderEntry> entries_;
};

bool TDeletedSearch::LoadMFTBitmap(int64_t records) {
  TNTFSAttrData data;
  if (!drive_.OpenAttribute(drive_.MFTRecord, atBitmap, std::u16string(), data)) {
    DebugOutput("TNTFSdrive.FindDeleted: error: AttributeBitmap not found", 1);
    StopBox("NTFS file system error: cannot locate system file ($MFT:Bitmap).");
    return false;
  }
  DebugOutput(
      StrFormat("TNTFSdrive.FindDeleted: AttributeBitmap size: %lld bytes", static_cast<long long>(data.AllocSize())),
      1);
  // Bits past the records the MFT maps name nothing.
  const int64_t bytes = std::min(std::max<int64_t>(data.DataSize(), 0), records / 8 + 1);
  bitmap_.assign(static_cast<size_t>(bytes), 0);
  bool readError = false;
  if (bytes > 0 &&
      (drive_.BlockReadAttribute(data, false, false, bytes, 0, bitmap_.data(), &readError) != bytes || readError)) {
    DebugOutput("TNTFSdrive.FindDeleted: error: could not read AttributeBitmap", 1);
    StopBox("NTFS file system error: cannot read system file ($MFT:Bitmap).");
    bitmap_.clear();
    return false;
  }
  bitmapBits_ = std::min(bytes * 8, records);
  return true;
}

bool TDeletedSearch::ReadBlock(int64_t first, int64_t end) {
  const TNTFSAttrData& mft = drive_.MFTData;
  if (!mft.NonResident() || mft.Runs.Empty()) return false;
  const int64_t recordBytes = drive_.BytesPerFileRecord;
  const int64_t bytes = (end - first) * recordBytes;
  block_.resize(static_cast<size_t>(bytes));
  bool readError = false;
  return drive_.BlockReadAttribute(mft, false, true, bytes, first * recordBytes, block_.data(), &readError) == bytes &&
         !readError;
}

TDeletedSearch::TFolderEntry& TDeletedSearch::EntryOf(uint64_t p) {
  if (auto* known = reinterpret_cast<TFolderEntry*>(table_.Find(static_cast<int64_t>(p)))) return *known;
  TFolderEntry& entry = entries_.emplace_back();
  if (drive_.ReadFileRecord(p, parentRecord_)) {
    if (const auto header = ParseRecordHeader(parentRecord_)) {
      entry.Read = true;
      entry.Header = *header;
      entry.Name = FindFileNameAttribute(parentRecord_);
    }
  }
  table_.Put(static_cast<int64_t>(p), reinterpret_cast<intptr_t>(&entry));
  return entry;
}

TNTFSDirectory* TDeletedSearch::AddItem(TNTFSDirectory& folder, const TNTFSFileName& name, bool deleted,
                                        const std::vector<uint8_t>* record, uint64_t number) {
  if (!folder.Children) folder.Children = std::make_unique<TItemList>();
  const size_t before = folder.ChildCount();
  AddNTFSfile(folder, name, deleted, record, static_cast<int64_t>(number));
  if (folder.ChildCount() == before) return nullptr;
  auto* made = dynamic_cast<TNTFSDirectory*>(folder.Child(folder.ChildCount() - 1));
  // Its children are those the search gives it, never its index (the
  // record may hold another folder now).
  if (made) made->Children = std::make_unique<TItemList>();
  return made;
}

TNTFSDirectory* TDeletedSearch::Placeholder(TFolderEntry& entry, uint64_t p) {
  if (entry.Placeholder) return entry.Placeholder;
  std::unique_ptr<TNTFSDirectory> folder = NewNTFSPlaceholder(&drive_, static_cast<int64_t>(p));
  folder->Flags = ifDeleted;
  entry.Placeholder = folder.get();
  deleted_->AddChild(std::move(folder));
  return entry.Placeholder;
}

TNTFSDirectory* TDeletedSearch::CreateNewParent(uint64_t reference, int depth) {
  const uint64_t p = MFTRecordNumber(reference);
  // The root's children land directly in "Deleted".
  if (p == kRootRecord) return deleted_;
  TFolderEntry& entry = EntryOf(p);
  if (depth >= kMaxDeletedParentDepth)
    DebugOutput(
        "TNTFSdrive.FindDeleted.CreateNewParent: Canceled: max. "
        "recursion level reached",
        1);
  const bool names = entry.Read && entry.Name && entry.Name->IsFolder() && NamesRecord(reference, entry.Header);
  if (!names || depth >= kMaxDeletedParentDepth || entry.Resolving) return Placeholder(entry, p);
  if (entry.Folder) return entry.Folder;
  entry.Resolving = true;
  TNTFSDirectory* up = CreateNewParent(entry.Name->ParentReference, depth + 1);
  entry.Resolving = false;
  // The loop may have made it on the way up (a parent chain through itself
  // ends in a placeholder, so this is rare).
  if (entry.Folder) return entry.Folder;
  entry.Folder = AddItem(*up, *entry.Name, !(entry.Header.Flags & 0x01), nullptr, p);
  return entry.Folder ? entry.Folder : Placeholder(entry, p);
}

void TDeletedSearch::Examine(int64_t r, const std::vector<uint8_t>& record) {
  const auto header = ParseRecordHeader(record);
  // An extension record holds attributes of another file.
  if (!header || header->BaseReference != 0) return;
  const auto name = FindFileNameAttribute(record);
  if (!name) return;
  TNTFSDirectory* folder = nullptr;
  try {
    folder = CreateNewParent(name->ParentReference, 0);
  } catch (const std::exception& e) {
    DebugException("TNTFSdrive.FindDeleted.CreateNewParent", e);
    folder = deleted_;
  }
  if (!name->IsFolder()) {
    AddItem(*folder, *name, true, &record, static_cast<uint64_t>(r));
    return;
  }
  TFolderEntry& entry = EntryOf(static_cast<uint64_t>(r));
  if (entry.Folder) {
    // Made earlier as the parent of a deleted child: the same folder, now
    // known to be deleted itself.
    entry.Folder->Flags |= ifDeleted;
    return;
  }
  entry.Read = true;
  entry.Header = *header;
  entry.Name = name;
  entry.Folder = AddItem(*folder, *name, true, &record, static_cast<uint64_t>(r));
}

void TDeletedSearch::Step() {
  if (!dialog_) return;
  dialog_->StepProgress();
  if (dialog_->TimeToUpdate()) ProcessMainFormMessages();
}

void TDeletedSearch::Run() {
  deleted_ = dynamic_cast<TNTFSDirectory*>(drive_.DeletedDir.get());
  if (!deleted_ || !TNTFSdrive::ValidRecordSize(drive_.BytesPerFileRecord) || drive_.BytesPerClus == 0 ||
      !IsFileRecord(drive_.MFTRecord))
    return;
  if (!deleted_->Children) deleted_->Children = std::make_unique<TItemList>();
  const int64_t records = drive_.MappedMFTRecords();
  const bool haveBitmap = LoadMFTBitmap(records);
  DebugOutput(StrFormat("TNTFSdrive.FindDeleted: MFT entries: %lld", static_cast<long long>(records)), 1);
  if (records == 0) {
    StopBox("NTFS file system error: system file ($MFT:Data) has incorrect size.");
    return;
  }
  // Records the bitmap does not cover are counted as free here; their
  // headers decide when they are met.
  const int64_t free = records - (haveBitmap ? CountSetBits(bitmap_, 0, bitmapBits_) : 0);
  DebugOutput(StrFormat("TNTFSdrive.FindDeleted: MFT entries not used: %lld", static_cast<long long>(free)), 1);
  if (dialog_) {
    dialog_->Total = free;
    dialog_->Step = 1;
    dialog_->UpdateInterval = 500;
    dialog_->ResetProgress();
  }
  const int64_t recordBytes = drive_.BytesPerFileRecord;
  const int64_t perBlock = std::max<int64_t>(1, kMFTScanBlockBytes / recordBytes);
  std::vector<uint8_t> record;
  for (int64_t first = 0; first < records; first += perBlock) {
    if (dialog_ && dialog_->Cancel) break;
    const int64_t from = std::max<int64_t>(first, kFirstUserRecord);
    const int64_t end = std::min(records, first + perBlock);
    if (from >= end || AllMarkedInUse(from, end)) continue;
    const bool inBlock = ReadBlock(first, end);
    ProcessMainFormMessages();
    for (int64_t r = from; r < end && !(dialog_ && dialog_->Cancel); ++r) {
      if (MarkedInUse(r)) continue;
      try {
        if (inBlock) {
          const auto at = block_.begin() + (r - first) * recordBytes;
          record.assign(at, at + recordBytes);
          ApplyFixup(record.data(), record.size());
        } else if (!drive_.ReadFileRecord(static_cast<uint64_t>(r), record)) {
          Step();
          continue;
        }
        const auto header = ParseRecordHeader(record);
        const bool inUse = header && (header->Flags & 0x01);
        // Past the bitmap the header tells whether the record is in use.
        if (r >= bitmapBits_ && inUse) continue;
        if (IsFileRecord(record)) Examine(r, record);
      } catch (const std::exception& e) {
        DebugOutput(StrFormat("TNTFSdrive.FindDeleted: EXCEPTION occured: %s "
                              "at address: %p (in main loop)",
                              e.what(), static_cast<const void*>(&e)),
                    1);
      }
      Step();
    }
  }
}

}  // namespace

TItemCondition GetFileCondition(TNTFSdrive& drive, const TNTFSAttrData* data) {
  if (drive.ClusBitmap.empty() || !data) return icUnknown;
  if (!data->NonResident()) return icGood;
  const int64_t clusters = std::min<int64_t>(drive.CountOfClusters, static_cast<int64_t>(drive.ClusBitmap.size()) * 8);
  // Only the clusters that hold written bytes are saved from the volume;
  // past the valid data length the file is zeros, whoever uses the clusters.
  const int64_t clusterBytes = std::max<int64_t>(drive.BytesPerClus, 1);
  const int64_t written = data->Attr.ValidDataSize();
  const int64_t writtenVcns = written / clusterBytes + (written % clusterBytes != 0 ? 1 : 0);
  int64_t used = 0, free = 0;
  for (TNTFSExtent run : data->Runs.Extents()) {
    ProcessMainFormMessages();
    if (run.Vcn >= writtenVcns) continue;
    run.Length = std::min(run.Length, writtenVcns - run.Vcn);
    // A sparse run counts as free, as far as the volume could hold it.
    if (run.IsSparse()) {
      free += std::clamp<int64_t>(run.Length, 0, drive.CountOfClusters);
      continue;
    }
    if (run.Lcn < 0 || run.Lcn >= drive.CountOfClusters) break;
    const int64_t end = run.Length > drive.CountOfClusters - run.Lcn ? drive.CountOfClusters : run.Lcn + run.Length;
    // Clusters the bitmap does not cover count as free.
    const int64_t inUse = run.Lcn < clusters ? CountSetBits(drive.ClusBitmap, run.Lcn, std::min(end, clusters)) : 0;
    used += inUse;
    free += end - run.Lcn - inUse;
    // Sums of clamped runs stay far below the range of int64_t unless a run
    // list repeats the volume millions of times; stop before that.
    if (free > (INT64_MAX >> 2) || used > (INT64_MAX >> 2)) break;
  }
  if (used == 0) return icGood;
  return used > FivePercentRounded(used + free) ? icPoor : icFair;
}

void FindDeleted(TNTFSdrive& drive, TStatusDialog* dialog) {
  DebugOutputTimed(
      "TNTFSdrive.FindDeleted: entered, finding and building "
      "drive tree of deleted items...",
      1);
  TDeviceCacheScope cache(drive.Device);
  try {
    TDeletedSearch(drive, dialog).Run();
  } catch (const std::exception& e) {
    DebugException("TNTFSdrive.FindDeleted", e);
  }
  DebugOutputTimed("TNTFSdrive.FindDeleted: done......................................", 1);
}
