// The texts and the order that FAT files and folders share in the file list
// and the report: shown names, condition words, date cells and the column
// comparison.
#pragma once

#include <string>

#include "engine/model/customitem.h"

// The name with every U+00E5 shown as the DeletedChar option.
std::u16string ShownFATName(const std::u16string& name);
// "good", "poor", "fair" or "unknown" (translated, UTF-8).
std::string FileConditionText(TItemCondition condition);
// "poor" for condition poor, "good" otherwise (translated, UTF-8).
std::string FolderConditionText(TItemCondition condition);
// The date cells: modified and created date and time, accessed date.
std::string ItemModifiedText(const TCustomItem& item);
std::string ItemCreatedText(const TCustomItem& item);
std::string ItemAccessedText(const TCustomItem& item);
// Folders before files; then by the column: 0 name, 5 type and 8 location as
// text, 1 size, 3 first cluster and 4 condition as numbers, 2, 6 and 7 by
// the modified time. Exactly -1, 0 or 1.
int CompareFATItems(const TCustomItem* a, const TCustomItem* b, int column);
