/*
 * Supplies FAT's own pieces to the shared list code: CompareFATItems hands FATClusterOf to
 * CompareItems as a callback, while the text functions draw on the FAT options and the
 * translations.
 */
#include "engine/fat/fatitemtext.h"

#include "core/pathutil.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "engine/fat/fatdirectory.h"
#include "engine/fat/fatfile.h"
#include "engine/fat/fatoptions.h"

std::u16string ShownFATName(const std::u16string& name) {
  return ReplaceWideChar(name, u'\xE5', GetFATOptions().DeletedChar);
}

std::string FolderConditionText(TItemCondition condition) {
  return condition == icPoor ? Utf16ToUtf8(Translate("poor")) : Utf16ToUtf8(Translate("good"));
}

uint64_t FATClusterOf(const TCustomItem* item) {
  // A null item fails both casts and yields 0 too.
  if (const auto* f = dynamic_cast<const TFATFile*>(item)) return f->Cluster;
  if (const auto* d = dynamic_cast<const TFATDirectory*>(item)) return d->Cluster;
  return 0;
}

int CompareFATItems(const TCustomItem* a, const TCustomItem* b, int column) {
  return CompareItems(a, b, column, FATClusterOf);
}
