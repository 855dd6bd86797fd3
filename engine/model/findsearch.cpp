/*
 * Walks a drive's chosen top folders and collects the hits. Run empties the target folder, sets
 * the global switches and calls Visit for the chosen folders; Visit has ForEachChild pass the
 * items to FindItemCallback, which tests, reports and copies them. A false return from the
 * callback or from Visit means a cancel and ends the search early.
 */
#include "engine/model/findsearch.h"

#include <memory>

#include "core/debugbox.h"
#include "core/pathutil.h"
#include "core/textconv.h"
#include "engine/model/customdrive.h"
#include "engine/model/customfile.h"
#include "engine/model/folderswitches.h"
#include "engine/model/modelswitches.h"

namespace {

constexpr size_t kScanningPathChars = 30;

// The value ForEachChild hands to the callback: 1 inside the Deleted folder.
void* DeletedMark(bool inDeleted) { return reinterpret_cast<void*>(static_cast<intptr_t>(inDeleted ? 1 : 0)); }

}  // namespace

void TFindSearch::Run(TCustomDrive& drive, const TFindFolders& folders) {
  DebugOutput("TFindDlg.Startfinding: Finding files on drive " + Utf16ToUtf8(drive.GetName()) + "...", 1);
  TCustomDirectory* target = drive.SearchedDir.get();
  if (target) {
    target->Clear();
    if (!target->Children) target->Children = std::make_unique<TItemList>();
    target->ChildrenRead = false;
  }
  progress_.ProcessMessages();

  // Must come before the switches are set, as it saves their present values; its destructor
  // restores them on the early returns too.
  TFolderSwitchesKeeper keep;
  DirReadIncludeDeleted = true;
  DirReadOnlyDeleted = true;
  ForEachRecursive = true;
  if (folders.deleted && !Visit(drive.DeletedDir.get(), true, target)) return;
  if (folders.lost) {
    if (!Visit(drive.LostDir.get(), false, target)) return;
    if (!Visit(drive.OtherLostDir.get(), false, target)) return;
  }
  DirReadIncludeDeleted = false;
  if (folders.root) Visit(drive.RootDir.get(), false, target);
}

bool TFindSearch::Visit(TCustomDirectory* folder, bool inDeleted, TCustomDirectory* target) {
  if (progress_.Cancelled()) return false;
  // A missing or empty folder gives true, so the search goes on with the next one.
  if (!folder || folder->ChildCount() == 0) return true;
  // inDeleted travels as the callback's data pointer: 1 gives a non-null pointer, 0 a null one.
  return folder->ForEachChild(
      [this, target](TCustomItem* item, void* data) { return FindItemCallback(item, data != nullptr, target); },
      DeletedMark(inDeleted));
}

bool TFindSearch::FindItemCallback(TCustomItem* item, bool inDeleted, TCustomDirectory* target) {
  if (!item) return !progress_.Cancelled();
  const std::u16string path = ShortenPath(item->GetPath(nullptr), kScanningPathChars);
  progress_.ShowScanning(path);
  if (const TCustomFile* file = item->AsFile()) {
    if (filter_.IsHit(*item, inDeleted)) {
      progress_.AddHit(item->GetName());
      AddFileCopyToDirectory(file, target, true);
      progress_.ProcessMessages();
    }
  } else if (TCustomDirectory* folder = item->AsDirectory()) {
    progress_.ShowScanning(path);
    if (filter_.IsHit(*item, inDeleted)) {
      progress_.AddHit(item->GetName());
      folder->CloneTo(target, true, true);
    }
    progress_.ProcessMessages();
  }
  // Read after ProcessMessages, so that a cancel handled there stops the walk at this item.
  return !progress_.Cancelled();
}
