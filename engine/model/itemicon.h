// The icon and type name shown for a found item in the folder tree and the
// file list.
#pragma once

#include <string>

class TCustomItem;

// Asks the desktop for the type name of the item's name (as a folder or a
// normal file; at most 80 characters) and puts it into typeName. Returns the
// desktop's icon index (small icons unless the main window shows large ones)
// when the option UseSystemIcons is on, else the index into the program's own
// images: 3 folder, 4 deleted folder, 0 file, 1 deleted file (deleted: the
// item's own ifDeleted flag). 0 for nullptr.
int GetItemIconIndex(const TCustomItem* item, std::u16string& typeName);
