// The texts and the order that the files and folders of every file system
// share in the file list and the report: condition words, date cells, the
// folders-first column comparison, the report line and the file-list row.
#pragma once

#include <cstdint>
#include <string>

#include "engine/model/customitem.h"

class ITreeNode;

// "good", "poor", "fair" or "unknown" (translated, UTF-8).
std::string FileConditionText(TItemCondition condition);
// The date cells: modified and created date and time, accessed date alone or
// with its time; empty when the time is unknown.
std::string ItemModifiedText(const TCustomItem& item);
std::string ItemCreatedText(const TCustomItem& item);
std::string ItemAccessedText(const TCustomItem& item);
std::string ItemAccessedTimeText(const TCustomItem& item);

// The number of the third file-list column (a first cluster, an MFT record
// number) of an item; 0 when the item has none.
using TItemNumberOf = uint64_t (*)(const TCustomItem* item);

// Folders before files; then by the column: 0 name, 5 type and 8 location as
// text, 1 size, 3 the item's number and 4 condition as numbers, 2, 6 and 7 by
// the modified time. Exactly -1, 0 or 1.
int CompareItems(const TCustomItem* a, const TCustomItem* b, int column, TItemNumberOf numberOf);

// The report line of a file or folder: name, the size column as given,
// modified, the item's number, condition, type, accessed text as given,
// created.
std::u16string ItemReportLine(const TCustomItem& item, const std::string& sizeColumn, uint64_t number,
                              const std::string& condition, const std::string& accessed);
// Fills the file-list row of a file or folder: its picture, name, the size
// cell as given, modified, the item's number, condition, type, the accessed
// cell as given, created and location, and the item reference.
void FillItemRow(ITreeNode& node, TCustomItem& item, const std::u16string& sizeCell, uint64_t number,
                 const std::u16string& condition, const std::u16string& accessed);
