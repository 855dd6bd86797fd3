/*
 * Shows folders of found files in reports and in the list, sorts their rows, and merges the type
 * folders of one scan into another folder. Compare takes its keys through small helpers that give
 * 0 for an item without the property, so folders and files can be sorted by the same code.
 * MergeFoundFiles works on two levels, first the type folders and then the files inside them, and
 * takes each item out of the source as it goes.
 */
#include "engine/rawscan/rawdirectory.h"

#include <exception>
#include <set>
#include <string>
#include <utility>

#include "core/debugbox.h"
#include "core/shelltypes.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/treesink.h"
#include "engine/model/customfile.h"
#include "engine/model/itemicon.h"
#include "engine/rawscan/rawfile.h"

namespace {

constexpr uint32_t kFolderAttribute = 0x10;

template <typename T>
int Order(const T& a, const T& b) {
  // Each comparison gives 0 or 1, so the result is -1, 0 or 1: for 3 and 5 it is 0 - 1 = -1.
  // Subtracting the values themselves could overflow with 64-bit sizes and would not work for
  // texts.
  return (a > b) - (a < b);
}

int64_t StartSectorOf(const TCustomItem* item) {
  const auto* raw = dynamic_cast<const TRawFile*>(item);
  return raw ? raw->StartSector : 0;
}

int64_t SizeOf(const TCustomItem* item) {
  const TCustomFile* file = item->AsFile();
  return file ? file->Size : 0;
}

std::u16string TypeNameOf(const TCustomItem* item) {
  std::u16string typeName;
  GetFileTypeName(item->GetName(), item->AsDirectory() ? kFolderAttribute : 0, typeName);
  return typeName;
}

}  // namespace

std::u16string TRawDirectory::GetReportLine() {
  std::u16string typeName;
  GetFileTypeName(GetName(), kFolderAttribute, typeName);
  // The widths match those of TRawFile::GetReportLine and the drive's report header; the two empty
  // texts keep the type in its column.
  return Utf8ToUtf16(StrFormat("%-20.20s  %10.10s     %15.15s  %-20.20s", Utf16ToUtf8(GetName()).c_str(), "", "",
                               Utf16ToUtf8(typeName).c_str()));
}

void TRawDirectory::UpdateTreeItem(ITreeNode& node) {
  try {
    std::u16string typeName;
    node.SetImageIndex(GetItemIconIndex(this, typeName));
    node.SetCell(0, GetName());
    for (int cell : {1, 2, 3, 6, 7}) node.SetCell(cell, u"");
    node.SetCell(5, typeName);
    node.SetCell(8, GetLocation());
    node.SetData(this);
  } catch (const std::exception& e) {
    DebugException("TRawDirectory.UpdateTreeItem", e);
  }
}

bool TRawDirectory::ForEachChildAt(const TForEachCallback& callback, void* data, int depth) {
  return WalkChildren(callback, data, depth, "TRawDirectory.ForEachChild: error! reclevel > maxdirdepth");
}

int TRawDirectory::Compare(const TCustomItem* item1, const TCustomItem* item2, int column) {
  const bool folder1 = item1->AsDirectory() != nullptr;
  const bool folder2 = item2->AsDirectory() != nullptr;
  // Decided before the column is looked at, so the switch only ever compares two folders or two
  // files.
  if (folder1 && !folder2) return -1;
  if (!folder1 && folder2) return 1;
  switch (column) {
    case 0: return Order(item1->GetName(), item2->GetName());
    case 1: return Order(SizeOf(item1), SizeOf(item2));
    case 3: return Order(StartSectorOf(item1), StartSectorOf(item2));
    case 4: return Order(static_cast<uint32_t>(item1->Condition), static_cast<uint32_t>(item2->Condition));
    case 5: return Order(TypeNameOf(item1), TypeNameOf(item2));
    case 8: return Order(item1->GetLocation(), item2->GetLocation());
    default: return 0;
  }
}

void TRawDirectory::ReadChildren() {
  if (!Children) Children = std::make_unique<TItemList>();
}

namespace {

// The start sector and extension of a raw file; a find is the same find
// when both agree.
using TFindKey = std::pair<int64_t, std::string>;

std::set<TFindKey> FindKeys(const TCustomDirectory& folder) {
  std::set<TFindKey> keys;
  for (size_t i = 0; i < folder.ChildCount(); ++i)
    if (const auto* file = dynamic_cast<const TRawFile*>(folder.Child(i)))
      keys.insert({file->StartSector, file->Extension});
  return keys;
}

}  // namespace

int64_t MergeFoundFiles(TCustomDirectory& from, TCustomDirectory& into) {
  int64_t moved = 0;
  // Every turn takes the first child out of from, so the loops end.
  while (TCustomItem* item = from.Child(0)) {
    TCustomDirectory* type = item->AsDirectory();
    // An item that is no folder has no counterpart here, and a counterpart that is no folder gives
    // no target; both cases move the item as it is.
    TCustomItem* same = type ? into.FindChildByName(type->GetName(), true, 0) : nullptr;
    TCustomDirectory* target = same ? same->AsDirectory() : nullptr;
    if (!target) {
      int64_t folders = 0, files = type ? 0 : 1;
      if (type) type->getitemscount(folders, files, false);
      // The files were counted before the move and are added only when it succeeds; an item whose
      // move is refused is dropped uncounted.
      if (from.MoveChildTo(item, &into))
        moved += files;
      else
        from.TakeChild(item);
      continue;
    }
    std::set<TFindKey> held = FindKeys(*target);
    while (TCustomItem* child = type->Child(0)) {
      const auto* file = dynamic_cast<const TRawFile*>(child);
      // insert tests and records in one step, so doubles within the source are dropped too. If the
      // target holds sector 100 JPG and the source brings 100 JPG, 200 JPG and 200 JPG, one file
      // moves.
      if (file && held.insert({file->StartSector, file->Extension}).second && type->MoveChildTo(child, target))
        ++moved;
      else
        type->TakeChild(child);
    }
    from.TakeChild(type);
  }
  return moved;
}
