// A folder of found files: the folders of a raw drive and the "Other Lost"
// folder of every other drive. Its children are only ever added (one
// subfolder per extension), never read from the device.
#pragma once

#include <memory>
#include <string>

#include "engine/model/customdirectory.h"

class TRawDirectory : public TCustomDirectory {
 public:
  std::u16string GetReportLine() override;
  void UpdateTreeItem(ITreeNode& node) override;
  bool ForEachChildAt(const TForEachCallback& callback, void* data, int depth) override;
  // Folders before files; then column 0 name, 5 type name, 8 location (wide
  // texts, case-sensitive), 1 size, 3 start sector (0 for anything that is
  // not a raw file), 4 condition; other columns: equal.
  int Compare(const TCustomItem* item1, const TCustomItem* item2, int column) override;
  // Nothing to read: gives the folder an empty child list when it has none.
  void ReadChildren() override;
  std::unique_ptr<TCustomItem> CreateSameClass() const override { return std::make_unique<TRawDirectory>(); }
};

// Moves the finds of a scan (the type folders below from, each holding raw
// files) into into, the "Other Lost" folder of a drive: a type folder that
// into lacks moves as a whole; into an existing one of the same name only
// the files whose start sector and extension it does not hold yet move, the
// others are dropped, so that scanning the same sectors again adds no second
// copy. Returns the number of files moved.
int64_t MergeFoundFiles(TCustomDirectory& from, TCustomDirectory& into);
