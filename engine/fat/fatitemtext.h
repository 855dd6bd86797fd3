// The texts and the order that are FAT's own in the file list and the
// report: shown names, the folder condition word and the column comparison
// by first cluster. The texts every file system shares are in
// engine/model/itemtext.h.
#pragma once

#include <string>

#include "engine/model/customitem.h"
#include "engine/model/itemtext.h"

// The name with every U+00E5 shown as the DeletedChar option.
std::u16string ShownFATName(const std::u16string& name);
// "poor" for condition poor, "good" otherwise (translated, UTF-8).
std::string FolderConditionText(TItemCondition condition);
// CompareItems with the first cluster as the item's number.
int CompareFATItems(const TCustomItem* a, const TCustomItem* b, int column);
// The first cluster of a FAT file or folder; 0 for other items.
uint64_t FATClusterOf(const TCustomItem* item);
