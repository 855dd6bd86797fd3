/*
 * Builds the folder side of an NTFS lost-data search from MFT record numbers and directory
 * indexes. One search passes the same hash table to each FindOrCreateLostFolder call, so a record
 * gets a single placeholder; LostDir receives the folder, while the table stores just its address
 * and does not keep it alive. ReadLostFolderChildren fills a found folder from its own index, and
 * the merge rules identify folders by MFTfileRef.
 */
#include "engine/ntfs/ntfslostfolders.h"

#include "core/debugbox.h"
#include "core/hashtables64.h"
#include "core/translate.h"
#include "core/textconv.h"
#include "core/wildcard.h"
#include "engine/model/lostfoldermerge.h"
#include "engine/ntfs/ntfsdirectory.h"
#include "engine/ntfs/ntfsdrive.h"
#include "engine/ntfs/ntfsfile.h"
#include "engine/ntfs/ntfslayout.h"

namespace {

// Record numbers below this are the volume's own system files.
constexpr uint64_t kFirstUserRecord = 16;
constexpr int64_t kRootRecord = 5;

bool MatchesAnyMask(const std::u16string& name, const std::vector<std::u16string>& masks) {
  for (const std::u16string& mask : masks)
    if (WildcardMatch(name, mask)) return true;
  return false;
}

// A folder that is not an NTFS one yields -1, a value FindOrCreateLostFolder refuses as a record.
int64_t NTFSKeyOf(const TCustomDirectory& folder) {
  const auto* ntfs = dynamic_cast<const TNTFSDirectory*>(&folder);
  return ntfs ? ntfs->MFTfileRef : -1;
}

void NTFSTakeOver(TCustomItem& moved, const TCustomItem& replaced) {
  auto* file = dynamic_cast<TNTFSFile*>(&moved);
  const auto* old = dynamic_cast<const TNTFSFile*>(&replaced);
  // Both items must be TNTFSFile objects; otherwise moved keeps its own reference.
  if (file && old) file->MFTfileRef = old->MFTfileRef;
}

}  // namespace

bool IsNTFSSystemFileName(std::u16string_view name) {
  for (std::u16string_view system : NTFSSystemFileNames)
    if (name == system) return true;
  return false;
}

std::u16string NTFSPlaceholderName(int64_t record) {
  const std::u16string name = u"MFT " + Utf8ToUtf16(std::to_string(record));
  if (record == kRootRecord) return u"(" + Translate("Root") + u") " + name;
  return name;
}

std::unique_ptr<TNTFSDirectory> NewNTFSPlaceholder(TNTFSdrive* drive, int64_t record) {
  auto folder = std::make_unique<TNTFSDirectory>();
  folder->Name = NTFSPlaceholderName(record);
  folder->MFTfileRef = record;
  folder->Drive = drive;
  folder->Children = std::make_unique<TItemList>();
  return folder;
}

TNTFSDirectory* FindOrCreateLostFolder(TNTFSdrive& drive, THashTable64& table, int64_t record) {
  if (record < 0 || !drive.LostDir) return nullptr;
  if (auto* found = reinterpret_cast<TNTFSDirectory*>(table.Find(record))) return found;
  std::unique_ptr<TNTFSDirectory> made = NewNTFSPlaceholder(&drive, record);
  TNTFSDirectory* folder = made.get();
  // The raw pointer is taken beforehand because the move empties made. The table entry follows
  // only once LostDir has accepted the folder, so it cannot hold the address of a rejected one.
  if (drive.LostDir->AddChild(std::move(made))) return nullptr;  // a new, empty folder is always taken
  table.Put(record, reinterpret_cast<intptr_t>(folder));
  return folder;
}

bool ReadLostFolderChildren(TNTFSDirectory& folder, const std::vector<std::u16string>* masks) {
  folder.Children = std::make_unique<TItemList>();
  try {
    ForEachNTFSDirEntry(
        folder,
        [&folder, masks](uint64_t reference, const std::vector<uint8_t>*, const TNTFSFileName& name) {
          const uint64_t number = MFTRecordNumber(reference);
          // Comes before the filters, so even an entry that is then skipped can supply the
          // folder's record: entries name their containing folder as parent, e.g. 5 in the root's
          // index.
          if (folder.MFTfileRef == 0) folder.MFTfileRef = static_cast<int64_t>(MFTRecordNumber(name.ParentReference));
          if (number < kFirstUserRecord) return true;
          // A DOS-only name is the short name of a file listed under its long
          // name as well.
          if (name.NameSpace == nsDOS) return true;
          // Subfolders pass whatever the masks are. Null masks take every file, an empty vector
          // takes none.
          if (masks && !name.IsFolder() && !MatchesAnyMask(name.Name, *masks)) return true;
          AddNTFSfile(folder, name, false, nullptr, static_cast<int64_t>(number));
          return true;
        },
        false);
    folder.Children->shrink_to_fit();
  } catch (const std::exception& e) {
    DebugException("TNTFSdirectory.ReadLostFolderChildren", e);
    // Drops entries added before the exception, so the caller gets no half-filled list.
    folder.Children.reset();
  }
  return folder.Children != nullptr;
}

const TLostFolderMergeRules& NTFSLostFolderMergeRules() {
  static const TLostFolderMergeRules rules{
      .KeyOf = NTFSKeyOf,
      .IsPlaceholder = {},
      .FindDuplicate = {},
      .TakeOver = NTFSTakeOver,
      .OnError = {},
  };
  return rules;
}
