// Keeps the three folder-reading switches of the model (DirReadIncludeDeleted,
// DirReadOnlyDeleted, ForEachRecursive) for the life of the object and puts
// them back when it ends, also when a walk is left by an exception.
#pragma once

#include "engine/model/modelswitches.h"

class TFolderSwitchesKeeper {
 public:
  TFolderSwitchesKeeper()
      : includeDeleted_(DirReadIncludeDeleted), onlyDeleted_(DirReadOnlyDeleted), recursive_(ForEachRecursive) {}
  ~TFolderSwitchesKeeper() {
    DirReadIncludeDeleted = includeDeleted_;
    DirReadOnlyDeleted = onlyDeleted_;
    ForEachRecursive = recursive_;
  }
  TFolderSwitchesKeeper(const TFolderSwitchesKeeper&) = delete;
  TFolderSwitchesKeeper& operator=(const TFolderSwitchesKeeper&) = delete;

 private:
  bool includeDeleted_;
  bool onlyDeleted_;
  bool recursive_;
};
