// A folder of an NTFS volume: reads its children from the folder's index
// (the index root in its record and the INDX blocks of its index
// allocation, walked as a B-tree in key order), shows, sorts and walks
// them. AddNTFSfile turns a file-name value (and the record, when read) into
// a file or folder item for every NTFS search.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/customdirectory.h"
#include "engine/ntfs/ntfslayout.h"

class TNTFSdrive;

// Sub-nodes deeper than this are left out of an index walk.
constexpr int kMaxNTFSIndexDepth = 16;

// Called for each live entry of a folder's index with the entry's MFT
// reference, the entry's record (nullptr when not read) and its file-name
// value; false stops the whole walk.
using TNTFSDirEntryCallback =
    std::function<bool(uint64_t reference, const std::vector<uint8_t>* record, const TNTFSFileName& name)>;

class TNTFSDirectory : public TCustomDirectory {
 public:
  std::u16string GetReportLine() override;
  // Copies the base fields and, from another NTFS folder, Attributes,
  // MFTfileRef and MFTsec.
  void Assign(const TCustomItem* source) override;
  // Attributes, MFTfileRef and MFTsec, then the base folder record.
  bool LoadFromStream(TStream& stream) override;
  bool SaveToStream(TStream& stream) override;
  void UpdateTreeItem(ITreeNode& node) override;
  bool ForEachChildAt(const TForEachCallback& callback, void* data, int depth) override;
  int Compare(const TCustomItem* item1, const TCustomItem* item2, int column) override;
  // Lists the folder's index: system records (0 to 15) and DOS-only names
  // are left out, so each file is listed once. Children stays nullptr when
  // the folder cannot be read; ChildrenIncomplete is set when a part of the
  // index could not be read.
  void ReadChildren() override;
  std::unique_ptr<TCustomItem> AddToSubfolder(const std::u16string& name, std::unique_ptr<TCustomItem> item) override;
  std::unique_ptr<TCustomItem> CreateSameClass() const override { return std::make_unique<TNTFSDirectory>(); }
  // The folder's MFT record number.
  uint64_t VolumeIdentity() const override { return MFTfileRef > 0 ? static_cast<uint64_t>(MFTfileRef) : 0; }

  // The drive as an NTFS drive; nullptr when it is none.
  TNTFSdrive* NTFSDrive() const;

  uint32_t Attributes = 16;
  int64_t MFTfileRef = 0;
  int64_t MFTsec = 0;
};

// How much of a folder's index a walk could read.
enum class TNTFSIndexRead {
  Whole,   // every node
  InPart,  // the index root, but some sub-nodes were left out (unreadable,
           // not INDX blocks, outside the allocation, a loop, too deep)
  None,    // the folder's record, index root or index allocation could not
           // be read: no entry was walked
};

// Walks every live entry of the folder's index in key order (a sub-node
// before the entry that points to it). With readRecords, the records of the
// entries (in the index root and in INDX blocks) are read and handed on. Index blocks are read at
// most once each (a VCN met twice is a loop) and at most as many as the
// index allocation holds. Returns false when the callback stopped the walk.
// *read (when given) tells how much of the index was read.
bool ForEachNTFSDirEntry(TNTFSDirectory& folder, const TNTFSDirEntryCallback& callback, bool readRecords,
                         TNTFSIndexRead* read = nullptr);

// Appends a new file or folder item for the file-name value to folder's
// children (deleted: flagged deleted; record: the entry's MFT record when
// read, for sizes, times and attributes). A deleted file made with its
// record is rated with GetFileCondition. Always true.
bool AddNTFSfile(TNTFSDirectory& folder, const TNTFSFileName& name, bool deleted, const std::vector<uint8_t>* record,
                 int64_t reference);

// The local DOS date and time of a FILETIME (UTC); false when it cannot be
// converted (both then 0).
bool FileTimeToDosDateTime(uint64_t fileTime, uint16_t& date, uint16_t& time);
