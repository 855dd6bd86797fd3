// The texts and the order that FAT files and folders share in the file list
// and the report: shown names, condition words, date cells and the column
// comparison.
#pragma once

#include <string>

#include "engine/model/customitem.h"

class ITreeNode;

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

// The report line of a FAT file or folder: name, the size column as given,
// modified, first cluster, condition, type, accessed text as given, created.
std::u16string FATReportLine(const TCustomItem& item, const std::string& sizeColumn, uint32_t cluster,
                             const std::string& condition, const std::string& accessed);
// Fills the file-list row of a FAT file or folder: its picture, name, the
// size cell as given, modified, first cluster, condition, type, accessed,
// created and location, and the item reference.
void FillFATRow(ITreeNode& node, TCustomItem& item, const std::u16string& sizeCell, uint32_t cluster,
                const std::u16string& condition);
