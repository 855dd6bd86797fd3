#include "engine/ntfs/ntfsdirectory.h"

#include <cstring>
#include <ctime>
#include <set>

#include "core/datetime.h"
#include "core/debugbox.h"
#include "core/pathutil.h"
#include "core/stream.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/treesink.h"
#include "engine/model/itemtext.h"
#include "engine/ntfs/ntfsdeleted.h"
#include "engine/ntfs/ntfsdrive.h"
#include "engine/ntfs/ntfsfile.h"
#include "engine/ntfs/ntfsindex.h"

namespace {

// Record numbers below this are the volume's own system files.
constexpr uint64_t kFirstUserRecord = 16;
// Seconds from 1601-01-01 (FILETIME's epoch) to 1970-01-01.
constexpr uint64_t kFileTimeUnixOffset = 11644473600ull;
constexpr uint64_t kFileTimeTicksPerSecond = 10000000ull;

uint64_t NTFSNumberOf(const TCustomItem* item) {
  if (const auto* f = dynamic_cast<const TNTFSFile*>(item)) return static_cast<uint64_t>(f->MFTfileRef);
  if (const auto* d = dynamic_cast<const TNTFSDirectory*>(item)) return static_cast<uint64_t>(d->MFTfileRef);
  return 0;
}

bool IsPowerOfTwo(uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }

// The folder's own record: by its sector when known, else by its number.
bool ReadFolderRecord(TNTFSdrive& drive, const TNTFSDirectory& folder, std::vector<uint8_t>& record) {
  if (folder.MFTsec != 0) return drive.ReadFileRecordatSector(record, folder.MFTsec) && IsFileRecord(record);
  if (folder.MFTfileRef < 0) return false;
  return drive.ReadFileRecord(static_cast<uint64_t>(folder.MFTfileRef), record);
}

// The file-name value of record that the index key names: the same name
// space, parent and name; the key itself when the record holds none (an
// index key may be older than the record, and a file with several links
// holds one value per link).
TNTFSFileName RecordFileName(const std::vector<uint8_t>& record, const TNTFSFileName& key) {
  TNTFSAttrWalker walker(record);
  while (auto attr = walker.Next()) {
    if (attr->Type != atFileName || attr->NonResident) continue;
    const auto value = ParseFileName(attr->Value(record));
    if (value && value->NameSpace == key.NameSpace && value->Name == key.Name &&
        MFTRecordNumber(value->ParentReference) == MFTRecordNumber(key.ParentReference))
      return *value;
  }
  return key;
}

// True when record is the live base record that reference names (a record
// that was freed or used again for another file is not).
bool IsEntrysRecord(const std::vector<uint8_t>& record, uint64_t reference) {
  const auto header = ParseRecordHeader(record);
  if (!header || !(header->Flags & 0x01) || header->BaseReference != 0) return false;
  const uint16_t sequence = MFTSequenceNumber(reference);
  return sequence == 0 || sequence == header->SequenceNumber;
}

// One walk over a folder's index: the index allocation, the geometry of its
// blocks and the blocks already read.
class TNTFSIndexWalk {
 public:
  TNTFSIndexWalk(TNTFSdrive& drive, TNTFSDirectory& folder, const TNTFSDirEntryCallback& callback, bool readRecords)
      : drive_(drive), folder_(folder), callback_(callback), readRecords_(readRecords), blocks_(kMaxNTFSIndexDepth + 2) {}

  // Sets up the index allocation with the index root's block size; false
  // (logged) when the blocks cannot be read at all.
  bool SetAllocation(TNTFSAttrData allocation, uint32_t rootBlockSize) {
    allocation_ = std::move(allocation);
    blockSize_ = rootBlockSize;
    if (blockSize_ < 512 || blockSize_ > 65536 || !IsPowerOfTwo(blockSize_)) blockSize_ = drive_.BytesPerIndexBlock;
    if (blockSize_ < 512 || blockSize_ > 65536 || !IsPowerOfTwo(blockSize_) || drive_.BytesPerClus == 0) {
      DebugOutput(StrFormat("TNTFSdirectory.ForEachNTFSDirEntry: index block size %u not usable (MFTfileRef: %lld)",
                            blockSize_, static_cast<long long>(folder_.MFTfileRef)),
                  1);
      blockSize_ = 0;
      return false;
    }
    // Index VCNs count clusters, or 512-byte units when a block is smaller
    // than a cluster.
    vcnUnit_ = blockSize_ < drive_.BytesPerClus ? 512 : drive_.BytesPerClus;
    const int64_t size = std::max<int64_t>(allocation_.DataSize(), 0);
    maxBlocks_ = static_cast<uint64_t>(size) / blockSize_;
    return true;
  }

  // Walks the entries of one node (bytes [first, end) of buffer). False
  // when the callback stopped the walk.
  bool WalkNode(std::span<const uint8_t> buffer, size_t first, size_t end, int depth) {
    bool stopped = false;
    ForEachIndexEntry(buffer, first, end, [&](const TNTFSIndexEntry& entry) {
      if (entry.HasSubNode() && !WalkBlock(entry.SubNodeVcn, depth)) {
        stopped = true;
        return false;
      }
      if (entry.IsLast()) return false;
      if (entry.HasKey && !HandOn(entry)) {
        stopped = true;
        return false;
      }
      // A zero reference is the end of the node.
      return entry.Reference != 0;
    });
    return !stopped;
  }

  bool HaveAllocation() const { return blockSize_ != 0; }
  // True when a sub-node was left out.
  bool LeftOut() const { return leftOut_; }

 private:
  // Hands the entry on, with its record when records are read: an index
  // key's sizes are only a copy that may be older than the data attribute,
  // in the index root as in INDX blocks.
  bool HandOn(const TNTFSIndexEntry& entry) {
    if (readRecords_ && drive_.ReadFileRecord(MFTRecordNumber(entry.Reference), record_) &&
        IsEntrysRecord(record_, entry.Reference)) {
      const TNTFSFileName name = RecordFileName(record_, entry.Key);
      return callback_(entry.Reference, &record_, name);
    }
    return callback_(entry.Reference, nullptr, entry.Key);
  }

  // Reads the INDX block of vcn and walks it at depth + 1. A block that
  // cannot be read, was read before or is not an INDX block is left out;
  // false only when the callback stopped the walk.
  bool WalkBlock(int64_t vcn, int depth) {
    const int level = depth + 1;
    // Every return of true before the node is walked leaves it out.
    const bool wasLeftOut = leftOut_;
    leftOut_ = true;
    if (level > kMaxNTFSIndexDepth + 1) {
      DebugOutput("TNTFSdirectory.ForEachNTFSNonRootDirEntry: ERROR: reclevel>MaxBTreeDepth", 1);
      return true;
    }
    if (blockSize_ == 0) return true;
    if (!visited_.insert(vcn).second) {
      DebugOutput(StrFormat("TNTFSdirectory.ForEachNTFSNonRootDirEntry: index block VCN %lld met twice (loop) in "
                            "MFTfileRef %lld",
                            static_cast<long long>(vcn), static_cast<long long>(folder_.MFTfileRef)),
                  1);
      return true;
    }
    if (visited_.size() > maxBlocks_) {
      DebugOutput(StrFormat("TNTFSdirectory.ForEachNTFSNonRootDirEntry: more index blocks than the allocation holds "
                            "in MFTfileRef %lld",
                            static_cast<long long>(folder_.MFTfileRef)),
                  1);
      return true;
    }
    int64_t offset = 0;
    if (vcn < 0 || __builtin_mul_overflow(vcn, static_cast<int64_t>(vcnUnit_), &offset) ||
        offset > allocation_.DataSize() - static_cast<int64_t>(blockSize_)) {
      DebugOutput(StrFormat("TNTFSdirectory.ForEachNTFSNonRootDirEntry: index block VCN %lld lies outside the index "
                            "allocation of MFTfileRef %lld",
                            static_cast<long long>(vcn), static_cast<long long>(folder_.MFTfileRef)),
                  1);
      return true;
    }
    // One buffer per level, kept for the walk: the node a level walks stays
    // in its buffer while the blocks below it are read.
    std::vector<uint8_t>& block = blocks_[static_cast<size_t>(level)];
    block.resize(blockSize_);
    bool readError = false;
    const int64_t read =
        drive_.BlockReadAttribute(allocation_, false, false, blockSize_, offset, block.data(), &readError);
    if (read != static_cast<int64_t>(blockSize_) || readError) {
      DebugOutput(StrFormat("TNTFSdirectory.ForEachNTFSNonRootDirEntry: index block VCN %lld of MFTfileRef %lld "
                            "could not be read",
                            static_cast<long long>(vcn), static_cast<long long>(folder_.MFTfileRef)),
                  1);
      return true;
    }
    if (std::memcmp(block.data(), "INDX", 4) != 0) {
      DebugOutput(StrFormat("TNTFSdirectory.ForEachNTFSNonRootDirEntry: index block VCN %lld of MFTfileRef %lld "
                            "is no INDX block",
                            static_cast<long long>(vcn), static_cast<long long>(folder_.MFTfileRef)),
                  1);
      return true;
    }
    ApplyFixup(block.data(), block.size());
    const auto header = ParseIndexBlock(block);
    if (!header) {
      DebugOutput("TNTFSdirectory.ForEachNTFSNonRootDirEntry: Error: dirIdx out of IdxBlock", 1);
      return true;
    }
    leftOut_ = wasLeftOut;
    return WalkNode(block, header->FirstEntry, header->EntriesEnd, level);
  }

  TNTFSdrive& drive_;
  TNTFSDirectory& folder_;
  const TNTFSDirEntryCallback& callback_;
  bool readRecords_;
  TNTFSAttrData allocation_;
  uint32_t blockSize_ = 0;
  uint32_t vcnUnit_ = 0;
  uint64_t maxBlocks_ = 0;
  std::set<int64_t> visited_;
  bool leftOut_ = false;
  std::vector<uint8_t> record_;
  std::vector<std::vector<uint8_t>> blocks_;
};

// True when reference names the folder or one of its ancestors: listing it
// again below would repeat the tree without end.
bool IsOwnOrAncestorRecord(const TNTFSDirectory& folder, uint64_t reference) {
  const auto number = static_cast<int64_t>(MFTRecordNumber(reference));
  const TCustomItem* item = &folder;
  for (int depth = 0; item && depth <= kMaxDirDepth; ++depth, item = item->Parent)
    if (const auto* d = dynamic_cast<const TNTFSDirectory*>(item); d && d->MFTfileRef == number) return true;
  return false;
}

// Sets the DOS words and the exact time of a UTC file time.
void SetTime(uint64_t fileTime, uint16_t& date, uint16_t& time, TItemTime& exact) {
  if (!FileTimeToDosDateTime(fileTime, date, time)) date = time = 0;
  exact = ItemTimeOfFileTime(fileTime, date, time);
}

}  // namespace

bool FileTimeToDosDateTime(uint64_t fileTime, uint16_t& date, uint16_t& time) {
  date = time = 0;
  const uint64_t seconds = fileTime / kFileTimeTicksPerSecond;
  if (seconds < kFileTimeUnixOffset) return false;
  const uint64_t unixSeconds = seconds - kFileTimeUnixOffset;
  // Far beyond any DOS date; keeps the value inside time_t.
  if (unixSeconds > (1ull << 40)) return false;
  uint16_t d = 0, t = 0;
  if (!UnixTimeToDosDateTime(static_cast<std::time_t>(unixSeconds), &d, &t)) return false;
  date = d;
  time = t;
  return true;
}

std::u16string TNTFSDirectory::GetReportLine() {
  const std::string condition = (Flags & ifDeleted) ? FileConditionText(Condition) : std::string();
  return ItemReportLine(*this, StrFormat("%-10s     ", ""), static_cast<uint64_t>(MFTfileRef), condition,
                        ItemAccessedTimeText(*this));
}

void TNTFSDirectory::Assign(const TCustomItem* source) {
  TCustomDirectory::Assign(source);
  if (const auto* folder = dynamic_cast<const TNTFSDirectory*>(source)) {
    Attributes = folder->Attributes;
    MFTfileRef = folder->MFTfileRef;
    MFTsec = folder->MFTsec;
  }
}

bool TNTFSDirectory::LoadFromStream(TStream& stream) {
  try {
    Attributes = stream.ReadU32();
    MFTfileRef = static_cast<int64_t>(stream.ReadU64());
    MFTsec = static_cast<int64_t>(stream.ReadU64());
  } catch (const EStreamError&) {
    return false;
  }
  return TCustomDirectory::LoadFromStream(stream);
}

bool TNTFSDirectory::SaveToStream(TStream& stream) {
  try {
    stream.WriteU32(Attributes);
    stream.WriteU64(static_cast<uint64_t>(MFTfileRef));
    stream.WriteU64(static_cast<uint64_t>(MFTsec));
  } catch (const EStreamError&) {
    return false;
  }
  return TCustomDirectory::SaveToStream(stream);
}

void TNTFSDirectory::UpdateTreeItem(ITreeNode& node) {
  try {
    FillItemRow(node, *this, u"", static_cast<uint64_t>(MFTfileRef), u"", Utf8ToUtf16(ItemAccessedTimeText(*this)));
  } catch (const std::exception& e) {
    DebugException("TNTFSDirectory.UpdateTreeItem", e);
  }
}

bool TNTFSDirectory::ForEachChildAt(const TForEachCallback& callback, void* data, int depth) {
  return WalkChildren(callback, data, depth,
                      "TNTFSdirectory.ForEachChild: error! reclevel>maxdirdepth (bad directory)");
}

int TNTFSDirectory::Compare(const TCustomItem* item1, const TCustomItem* item2, int column) {
  return CompareItems(item1, item2, column, NTFSNumberOf);
}

void TNTFSDirectory::ReadChildren() {
  Children = std::make_unique<TItemList>();
  ChildrenIncomplete = false;
  try {
    TNTFSIndexRead read = TNTFSIndexRead::None;
    ForEachNTFSDirEntry(
        *this,
        [this](uint64_t reference, const std::vector<uint8_t>* record, const TNTFSFileName& name) {
          if (MFTRecordNumber(reference) < kFirstUserRecord) return true;
          // The DOS name of a file that has a long name too is the same file
          // again.
          if (name.NameSpace == nsDOS) return true;
          if (name.IsFolder() && IsOwnOrAncestorRecord(*this, reference)) {
            DebugOutput(
                StrFormat("TNTFSdirectory.ReadChildren: %s lists its own or an ancestor's record %llu "
                          "(bad directory)",
                          Utf16ToUtf8(GetName()).c_str(), static_cast<unsigned long long>(MFTRecordNumber(reference))),
                1);
            return true;
          }
          AddNTFSfile(*this, name, false, record, static_cast<int64_t>(MFTRecordNumber(reference)));
          return true;
        },
        true, &read);
    // A folder whose index cannot be read is not an empty folder.
    if (read == TNTFSIndexRead::None) {
      Children.reset();
      return;
    }
    if (read == TNTFSIndexRead::InPart) {
      ChildrenIncomplete = true;
      DebugOutput(StrFormat("TNTFSdirectory.ReadChildren: a part of the index of %s (MFTfileRef: %lld) could not be "
                            "read",
                            Utf16ToUtf8(GetName()).c_str(), static_cast<long long>(MFTfileRef)),
                  1);
    }
    // The list stays as read: spare room would be held for every folder.
    Children->shrink_to_fit();
  } catch (const std::exception& e) {
    DebugException("TNTFSdirectory.ReadChildren", e);
    Children.reset();
  }
}

std::unique_ptr<TCustomItem> TNTFSDirectory::AddToSubfolder(const std::u16string& name,
                                                            std::unique_ptr<TCustomItem> item) {
  return TCustomDirectory::AddToSubfolder(name, std::move(item));
}

TNTFSdrive* TNTFSDirectory::NTFSDrive() const { return AsNTFSDrive(Drive); }

bool ForEachNTFSDirEntry(TNTFSDirectory& folder, const TNTFSDirEntryCallback& callback, bool readRecords,
                         TNTFSIndexRead* read) {
  TNTFSIndexRead ignored = TNTFSIndexRead::None;
  TNTFSIndexRead& result = read ? *read : ignored;
  result = TNTFSIndexRead::None;
  TNTFSdrive* drive = folder.NTFSDrive();
  if (!drive || drive->BytesPerFileRecord == 0) return true;
  std::vector<uint8_t> record;
  if (!ReadFolderRecord(*drive, folder, record)) {
    DebugOutput(StrFormat("TNTFSdirectory.ForEachNTFSDirEntry: the record of the folder cannot be read (directory "
                          "name: %s, MFTfileRef: %lld)",
                          Utf16ToUtf8(folder.GetName()).c_str(), static_cast<long long>(folder.MFTfileRef)),
                1);
    return true;
  }
  const std::string folderName = Utf16ToUtf8(folder.GetName());
  TNTFSAttrData root;
  if (!drive->OpenAttribute(record, atIndexRoot, u"$I30", root) || root.NonResident()) {
    DebugOutput(StrFormat("TNTFSdirectory.ForEachNTFSDirEntry: No index root found! (directory name: %s, MFTfileRef: "
                          "%lld)",
                          folderName.c_str(), static_cast<long long>(folder.MFTfileRef)),
                1);
    return true;
  }
  const auto header = ParseIndexRoot(root.Resident);
  if (!header) {
    DebugOutput("TNTFSdirectory.ForEachNTFSDirEntry: index root error 2", 1);
    return true;
  }
  TNTFSIndexWalk walk(*drive, folder, callback, readRecords);
  if (header->LargeIndex) {
    TNTFSAttrData allocation;
    if (!drive->OpenAttribute(record, atIndexAllocation, u"$I30", allocation) || !allocation.NonResident()) {
      DebugOutput(StrFormat("TNTFSdirectory.ForEachNTFSDirEntry: No index allocation found! (directory name: %s, "
                            "MFTfileRef: %lld)",
                            folderName.c_str(), static_cast<long long>(folder.MFTfileRef)),
                  1);
      return true;
    }
    walk.SetAllocation(std::move(allocation), header->IndexBlockSize);
  }
  const bool completed = walk.WalkNode(root.Resident, header->FirstEntry, header->EntriesEnd, 0);
  result = walk.LeftOut() ? TNTFSIndexRead::InPart : TNTFSIndexRead::Whole;
  return completed;
}

bool AddNTFSfile(TNTFSDirectory& folder, const TNTFSFileName& name, bool deleted, const std::vector<uint8_t>* record,
                 int64_t reference) {
  try {
    TNTFSdrive* drive = folder.NTFSDrive();
    std::optional<TNTFSAttr> data;
    std::optional<TNTFSStandardInfo> info;
    bool efs = false;
    bool damaged = false;
    if (record) {
      // One walk over the record finds its first unnamed data attribute and
      // standard information and whether it holds a logged utility stream.
      std::optional<TNTFSAttr> si;
      bool utilityStream = false;
      TNTFSAttrWalker walker(*record);
      while (auto attr = walker.Next()) {
        if (attr->Type == atData && !data && attr->Name.empty()) data = std::move(attr);
        else if (attr->Type == atStandardInformation && !si && attr->Name.empty()) si = std::move(attr);
        else if (attr->Type == atLoggedUtilityStream) utilityStream = true;
      }
      damaged = walker.Damaged();
      // A data attribute not in the record itself (or whose first extent is
      // elsewhere) is looked up through the attribute list.
      if (drive && (!data || (data->NonResident && (data->FirstVcn > 0 || data->LastVcn < 0)))) {
        std::vector<uint8_t> extension;
        data = drive->FindAttribute(*record, atData, 0, 0, extension, 0, std::u16string());
      }
      if (si && !si->NonResident) info = ParseStandardInfo(si->Value(*record));
      if (utilityStream) {
        const auto stream = FindAttributeSimple(*record, atLoggedUtilityStream, 0, u"$EFS");
        efs = stream && stream->DataSize() > 0;
      }
    }
    std::u16string itemName = name.Name;
    ReplaceInvalidFileNameChars(itemName);
    const uint64_t created = info ? info->CreationTime : name.CreationTime;
    const uint64_t modified = info ? info->ModificationTime : name.ModificationTime;
    const uint64_t accessed = info ? info->AccessTime : name.AccessTime;
    std::unique_ptr<TCustomItem> item;
    if (name.IsFolder()) {
      auto child = std::make_unique<TNTFSDirectory>();
      child->MFTfileRef = reference;
      child->Attributes = name.Flags;
      child->ChildrenRead = false;
      item = std::move(child);
    } else {
      auto file = std::make_unique<TNTFSFile>();
      file->MFTfileRef = reference;
      if (info) {
        file->Attributes = info->Attributes;
      } else {
        file->Attributes = name.Flags != 0 ? name.Flags : 128;
        if (data && data->Flags == kAttrCompressed) file->Attributes |= 0x800;
        if (data && data->Flags == kAttrEncrypted) file->Attributes |= 0x4000;
      }
      file->Size = data ? data->DataSize() : name.RealSize;
      // Without a data attribute in a damaged record neither the size nor
      // the bytes can be told.
      if (!data && damaged) file->Condition = icPoor;
      if (deleted && efs) file->Attributes |= 0x4000;
      // A deleted file is rated by how many of its clusters are in use now.
      TNTFSAttrData all;
      if (deleted && drive && record)
        file->Condition =
            GetFileCondition(*drive, drive->OpenAttribute(*record, atData, std::u16string(), all) ? &all : nullptr);
      item = std::move(file);
    }
    item->Drive = folder.Drive;
    item->Name = std::move(itemName);
    SetTime(created, item->CreatedDate, item->CreatedTime, item->CreatedExact);
    SetTime(modified, item->ModifiedDate, item->ModifiedTime, item->ModifiedExact);
    SetTime(accessed, item->AccessedDate, item->AccessedTime, item->AccessedExact);
    item->Flags = deleted ? static_cast<uint32_t>(ifDeleted) : 0u;
    folder.AddChild(std::move(item));
  } catch (const std::exception& e) {
    DebugOutputTimed(StrFormat("TNTFSdirectory.AddNTFSfile: EXCEPTION occured %s at address %p; Mftfileref=%lld",
                               e.what(), static_cast<const void*>(&e), static_cast<long long>(reference)),
                     1);
  }
  return true;
}
