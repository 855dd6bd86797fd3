// The program options that the lost-data searches of the file systems read:
// whether clusters that hold no folder data go to the raw signature scan,
// the file-name masks, and whether found folders are put together again.
// They are read through GetLostDataOptions, the one place that knows where
// the options live.
#pragma once

#include <string>
#include <vector>

struct TLostDataOptions {
  bool FindLostFiles = true;
  bool FindWithMask = false;
  std::vector<std::u16string> MaskList;
  bool RebuildFolderStruc = true;
};

// The values used while the main window has no options object (tests and
// tools set them); they start at the options' defaults.
extern TLostDataOptions LostDataOptions;

// The current values: those of the main window's options object, or
// LostDataOptions while there is none.
TLostDataOptions GetLostDataOptions();
