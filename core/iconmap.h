// The rule that maps the built-in folder-image indexes to the images the
// trees show: the program's own pictures, or the shell's system icons.
#pragma once

#include <functional>

// Built-in folder-image indexes.
enum TBuiltInIcon : int {
  biFile = 0,
  biDeletedFile = 1,
  biFoundFile = 2,
  biFolder = 3,
  biDeletedFolder = 4,
  biFoundFolder = 5,
  biOpenFolder = 6,
  biOpenDeletedFolder = 7,
  biRecycleBin = 8,
};

// Returns index itself when useSystemIcons is false. Otherwise the system
// icon: systemIcon(false) (the small icon of a plain file "test.txt" in the
// program folder) for the two file indexes, systemIcon(true) (the small icon
// of the program folder) for 2 to 8, and 0 for any other index. systemIcon is
// only called when needed; useSystemIcons is the option of that name.
int MapBuiltInIcon(int index, bool useSystemIcons, const std::function<int(bool folder)>& systemIcon);
