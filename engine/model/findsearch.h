// The find dialog's walk over the folders a drive has already built: every
// item below the chosen top folders is tested with a TFindFilter, and copies
// of the hits go into the drive's "Searched" folder. The user interface
// follows the walk through TFindProgress and stops it with its cancel flag.
#pragma once

#include <string>

#include "engine/model/findfilter.h"

class TCustomDrive;
class TCustomDirectory;
class TCustomItem;

// What the walk reports to the user interface.
class TFindProgress {
 public:
  virtual ~TFindProgress() = default;
  // The folder path of the item being tested, shortened to 30 characters.
  virtual void ShowScanning(const std::u16string& path) = 0;
  // An item matched; its copy goes into the Searched folder.
  virtual void AddHit(const std::u16string& name) = 0;
  // Lets the user interface handle its pending messages.
  virtual void ProcessMessages() = 0;
  // True once the user asked to stop.
  virtual bool Cancelled() const = 0;
};

// Which top folders the walk visits.
struct TFindFolders {
  bool deleted = true;
  bool root = true;
  bool lost = true;
};

class TFindSearch {
 public:
  TFindSearch(const TFindFilter& filter, TFindProgress& progress) : filter_(filter), progress_(progress) {}

  // Empties the drive's Searched folder, then walks, recursively, the
  // Deleted folder with deleted entries, the Lost and the Other Lost folder,
  // and the Root folder without deleted entries, each when chosen and not
  // empty, until the progress reports a cancel. The folder-reading switches
  // are as before when it returns or throws.
  void Run(TCustomDrive& drive, const TFindFolders& folders);
  // Tests one item of the walk (inDeleted: it lies in the Deleted folder,
  // where only folders flagged deleted are folder hits) and copies a hit
  // into target. Returns false once the progress reports a cancel.
  bool FindItemCallback(TCustomItem* item, bool inDeleted, TCustomDirectory* target);

 private:
  // Walks folder when it has children; false when the walk was cancelled.
  bool Visit(TCustomDirectory* folder, bool inDeleted, TCustomDirectory* target);

  const TFindFilter& filter_;
  TFindProgress& progress_;
};
