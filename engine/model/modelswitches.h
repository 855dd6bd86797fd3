// Process-wide switches of the model. Whoever reads or walks folders sets the
// three reading switches immediately before the read or walk; the user
// interface sets the two lost-data values immediately before it calls a
// drive's FindLostData. Only the user-interface thread uses them.
#pragma once

class TStatusDialog;

// ReadChildren also returns deleted entries.
extern bool DirReadIncludeDeleted;
// Together with DirReadIncludeDeleted: ReadChildren adds only deleted files
// (folders are added either way).
extern bool DirReadOnlyDeleted;
// ForEachChild descends into subfolders; saving descends into the subfolders
// of a saved folder.
extern bool ForEachRecursive;

// True when the FAT and NTFS lost-data searches first ask for a cluster range
// (menu command), false when they take the whole volume (wizard).
extern bool AskClusterRange;
// The progress dialog that the lost-data searches use (not owned).
extern TStatusDialog* LostDataDialog;
