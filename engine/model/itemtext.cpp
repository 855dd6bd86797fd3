/*
 * Turns an item's fields into display text and a sort order, for both the report and the file
 * list. Times go through the item-time formatters and condition words through Translate; the type
 * name is a by-product of the icon lookup, which sorting, report line and row all use. Size and
 * accessed texts are passed in ready-made, so callers choose their form. Nothing here keeps state
 * between calls.
 */
#include "engine/model/itemtext.h"

#include "core/datetime.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "core/treesink.h"
#include "engine/model/customdirectory.h"
#include "engine/model/customfile.h"
#include "engine/model/itemicon.h"

namespace {

template <class T>
int Sign(const T& a, const T& b) {
  // Two comparisons instead of a subtraction also work for strings and cannot overflow: 3 against
  // 7 gives 0 - 1 = -1.
  return (a > b) - (a < b);
}

std::u16string TypeName(const TCustomItem* item) {
  std::u16string typeName;
  GetItemIconIndex(item, typeName);
  return typeName;
}

}  // namespace

std::string FileConditionText(TItemCondition condition) {
  switch (condition) {
    case icGood: return Utf16ToUtf8(Translate("good"));
    case icPoor: return Utf16ToUtf8(Translate("poor"));
    case icFair: return Utf16ToUtf8(Translate("fair"));
    default: return Utf16ToUtf8(Translate("unknown"));
  }
}

std::string ItemModifiedText(const TCustomItem& item) { return ItemTimeText(item.ModifiedAt()); }

std::string ItemCreatedText(const TCustomItem& item) { return ItemTimeText(item.CreatedAt()); }

std::string ItemAccessedText(const TCustomItem& item) { return ItemDateText(item.AccessedAt()); }

std::string ItemAccessedTimeText(const TCustomItem& item) { return ItemTimeText(item.AccessedAt()); }

int CompareItems(const TCustomItem* a, const TCustomItem* b, int column, TItemNumberOf numberOf) {
  const bool aFolder = a->AsDirectory() != nullptr, bFolder = b->AsDirectory() != nullptr;
  // Decided before the column is looked at, so a caller that negates the result for descending
  // order also moves the folders last.
  if (aFolder != bFolder) return aFolder ? -1 : 1;
  switch (column) {
    case 0: return Sign(a->GetName(), b->GetName());
    case 5: return Sign(TypeName(a), TypeName(b));
    case 8: return Sign(a->GetLocation(), b->GetLocation());
    case 1: {
      // Mixed pairs have returned above, so two folders both count as 0 here and tie.
      const int64_t sa = a->AsFile() ? a->AsFile()->Size : 0, sb = b->AsFile() ? b->AsFile()->Size : 0;
      return Sign(sa, sb);
    }
    case 3: return Sign(numberOf(a), numberOf(b));
    case 4: return Sign(static_cast<uint32_t>(a->Condition), static_cast<uint32_t>(b->Condition));
    case 2:
    case 6:
    case 7:
      return Sign(a->ModifiedAt(), b->ModifiedAt());
    default: return 0;
  }
}

std::u16string ItemReportLine(const TCustomItem& item, const std::string& sizeColumn, uint64_t number,
                              const std::string& condition, const std::string& accessed) {
  std::u16string typeName;
  GetItemIconIndex(&item, typeName);
  // Where width and precision are equal, long texts are cut as well as padded and later columns
  // stay in line; sizeColumn has neither and must arrive at its final width.
  return Utf8ToUtf16(StrFormat("%-20.20s  %s  %-16.16s  %15llu  %-10.10s  %-20.20s  %-16.16s  %-16.16s",
                               Utf16ToUtf8(item.GetName()).c_str(), sizeColumn.c_str(), ItemModifiedText(item).c_str(),
                               static_cast<unsigned long long>(number), condition.c_str(),
                               Utf16ToUtf8(typeName).c_str(), accessed.c_str(), ItemCreatedText(item).c_str()));
}

void FillItemRow(ITreeNode& node, TCustomItem& item, const std::u16string& sizeCell, uint64_t number,
                 const std::u16string& condition, const std::u16string& accessed) {
  std::u16string typeName;
  // One lookup gives the picture and fills typeName, so it has to run before cell 5 is set.
  node.SetImageIndex(GetItemIconIndex(&item, typeName));
  node.SetCell(0, item.GetName());
  node.SetCell(1, sizeCell);
  node.SetCell(2, Utf8ToUtf16(ItemModifiedText(item)));
  node.SetCell(3, Utf8ToUtf16(std::to_string(number)));
  node.SetCell(4, condition);
  node.SetCell(5, typeName);
  node.SetCell(6, accessed);
  node.SetCell(7, Utf8ToUtf16(ItemCreatedText(item)));
  node.SetCell(8, item.GetLocation());
  node.SetData(&item);
}
