#include "engine/fat/fatitemtext.h"

#include "core/datetime.h"
#include "core/pathutil.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "core/treesink.h"
#include "engine/fat/fatdirectory.h"
#include "engine/fat/fatfile.h"
#include "engine/fat/fatoptions.h"
#include "engine/model/customfile.h"
#include "engine/model/itemicon.h"

namespace {

template <class T>
int Sign(const T& a, const T& b) {
  return (a > b) - (a < b);
}

uint32_t ClusterOf(const TCustomItem* item) {
  if (const auto* f = dynamic_cast<const TFATFile*>(item)) return f->Cluster;
  if (const auto* d = dynamic_cast<const TFATDirectory*>(item)) return d->Cluster;
  return 0;
}

std::u16string TypeName(const TCustomItem* item) {
  std::u16string typeName;
  GetItemIconIndex(item, typeName);
  return typeName;
}

}  // namespace

std::u16string ShownFATName(const std::u16string& name) {
  return ReplaceWideChar(name, u'\xE5', GetFATOptions().DeletedChar);
}

std::string FileConditionText(TItemCondition condition) {
  switch (condition) {
    case icGood: return Utf16ToUtf8(Translate("good"));
    case icPoor: return Utf16ToUtf8(Translate("poor"));
    case icFair: return Utf16ToUtf8(Translate("fair"));
    default: return Utf16ToUtf8(Translate("unknown"));
  }
}

std::string FolderConditionText(TItemCondition condition) {
  return condition == icPoor ? Utf16ToUtf8(Translate("poor")) : Utf16ToUtf8(Translate("good"));
}

std::string ItemModifiedText(const TCustomItem& item) {
  return FATDateTimeToStr(item.ModifiedTime, item.ModifiedDate, dfDayFirst);
}

std::string ItemCreatedText(const TCustomItem& item) {
  return FATDateTimeToStr(item.CreatedTime, item.CreatedDate, dfDayFirst);
}

std::string ItemAccessedText(const TCustomItem& item) { return FATDateToStr(item.AccessedDate, dfDayFirst); }

int CompareFATItems(const TCustomItem* a, const TCustomItem* b, int column) {
  const bool aFolder = a->AsDirectory() != nullptr, bFolder = b->AsDirectory() != nullptr;
  if (aFolder != bFolder) return aFolder ? -1 : 1;
  switch (column) {
    case 0: return Sign(a->GetName(), b->GetName());
    case 5: return Sign(TypeName(a), TypeName(b));
    case 8: return Sign(a->GetLocation(), b->GetLocation());
    case 1: {
      const int64_t sa = a->AsFile() ? a->AsFile()->Size : 0, sb = b->AsFile() ? b->AsFile()->Size : 0;
      return Sign(sa, sb);
    }
    case 3: return Sign(ClusterOf(a), ClusterOf(b));
    case 4: return Sign(static_cast<uint32_t>(a->Condition), static_cast<uint32_t>(b->Condition));
    case 2:
    case 6:
    case 7:
      return Sign(PackDosDateTime(a->ModifiedDate, a->ModifiedTime), PackDosDateTime(b->ModifiedDate, b->ModifiedTime));
    default: return 0;
  }
}

std::u16string FATReportLine(const TCustomItem& item, const std::string& sizeColumn, uint32_t cluster,
                             const std::string& condition, const std::string& accessed) {
  std::u16string typeName;
  GetItemIconIndex(&item, typeName);
  return Utf8ToUtf16(StrFormat("%-20.20s  %s  %-16.16s  %15u  %-10.10s  %-20.20s  %-16.16s  %-16.16s",
                               Utf16ToUtf8(item.GetName()).c_str(), sizeColumn.c_str(), ItemModifiedText(item).c_str(),
                               cluster, condition.c_str(), Utf16ToUtf8(typeName).c_str(), accessed.c_str(),
                               ItemCreatedText(item).c_str()));
}

void FillFATRow(ITreeNode& node, TCustomItem& item, const std::u16string& sizeCell, uint32_t cluster,
                const std::u16string& condition) {
  std::u16string typeName;
  node.SetImageIndex(GetItemIconIndex(&item, typeName));
  node.SetCell(0, item.GetName());
  node.SetCell(1, sizeCell);
  node.SetCell(2, Utf8ToUtf16(ItemModifiedText(item)));
  node.SetCell(3, Utf8ToUtf16(std::to_string(cluster)));
  node.SetCell(4, condition);
  node.SetCell(5, typeName);
  node.SetCell(6, Utf8ToUtf16(ItemAccessedText(item)));
  node.SetCell(7, Utf8ToUtf16(ItemCreatedText(item)));
  node.SetCell(8, item.GetLocation());
  node.SetData(&item);
}
