/*
 * Decides whether a found item counts as a hit. IsHit first applies the rule for folders inside
 * the Deleted folder, then Passes runs the type, size and date tests that are switched on, then
 * MatchesMask compares the name. The criteria are set at construction and the tests change
 * nothing, so one filter can serve a whole search.
 */
#include "engine/model/findfilter.h"

#include <algorithm>
#include <utility>

#include "core/converterror.h"
#include "core/pathutil.h"
#include "core/wildcard.h"
#include "core/widecase.h"
#include "engine/model/customfile.h"
#include "engine/model/customitem.h"

std::u16string FindMaskFromName(std::u16string_view name) {
  if (name.empty()) return u"*";
  // "report" becomes "*report*" and so finds the text anywhere in a name, while "a.txt" is kept as
  // typed.
  if (name.find(u'.') == std::u16string_view::npos) return u"*" + std::u16string(name) + u"*";
  return std::u16string(name);
}

uint64_t FindSizeBoundFromKB(int64_t kilobytes) {
  // 5 KB gives 5120 bytes. A bound of 0 lets any file pass as a minimum, but just empty ones as a
  // maximum.
  return kilobytes <= 0 ? 0 : static_cast<uint64_t>(kilobytes) * 1024u;
}

TFindFilter::TFindFilter(TFindCriteria criteria) : criteria_(std::move(criteria)) {
  // Reads the member, since the parameter has already been moved from.
  for (const std::u16string& ext : criteria_.extensions) upperExtensions_.push_back(UpperWide(ext));
}

bool TFindFilter::Passes(const TCustomItem& item) const {
  if (!criteria_.optionsOpen) return true;
  if (item.AsDirectory() && (criteria_.typeFilter || criteria_.sizeFilter)) return false;
  if (criteria_.sizeFilter && !PassesSize(item)) return false;
  if (criteria_.dateFilter && !PassesDate(item)) return false;
  if (criteria_.typeFilter && !PassesType(item)) return false;
  return true;
}

bool TFindFilter::PassesSize(const TCustomItem& item) const {
  const TCustomFile* file = item.AsFile();
  if (!file) return true;
  // A negative size (a damaged record) counts as 0.
  const uint64_t size = file->Size < 0 ? 0 : static_cast<uint64_t>(file->Size);
  return criteria_.sizeKind == fsMaximum ? size <= criteria_.sizeBound : size >= criteria_.sizeBound;
}

bool TFindFilter::PassesDate(const TCustomItem& item) const {
  const TItemTime time = criteria_.dateKind == fdModified     ? item.ModifiedAt()
                         : criteria_.dateKind == fdLastAccess ? item.AccessedAt()
                                                              : item.CreatedAt();
  if (time == 0) return false;
  // Compared to the minute, as the list shows the time.
  const TCivilTime c = CivilOfItemTime(time);
  // Parts that make no valid date throw here; the item then fails the filter and the search goes
  // on.
  try {
    const TDateTime value = EncodeDateTime(static_cast<int>(c.Year), static_cast<int>(c.Month),
                                           static_cast<int>(c.Day), static_cast<int>(c.Hour),
                                           static_cast<int>(c.Minute), 0);
    // Both ends are included: 10:15:40 is compared as 10:15:00 and passes when dateTo is 10:15:00.
    return criteria_.dateFrom <= value && value <= criteria_.dateTo;
  } catch (const EConvertError&) {
    return false;
  }
}

bool TFindFilter::PassesType(const TCustomItem& item) const {
  const std::u16string ext = UpperWide(ExtractFileExtW(item.GetName()));
  if (ext.empty()) return false;
  return std::find(upperExtensions_.begin(), upperExtensions_.end(), ext) != upperExtensions_.end();
}

bool TFindFilter::MatchesMask(const TCustomItem& item) const {
  const bool withCase = criteria_.optionsOpen && criteria_.caseSensitive;
  return WildcardMatch(item.GetName(), criteria_.mask, u'?', withCase, u'*');
}

bool TFindFilter::IsHit(const TCustomItem& item, bool deletedFolder) const {
  // Files in the Deleted folder need no flag of their own.
  if (item.AsDirectory() && deletedFolder && !(item.Flags & ifDeleted)) return false;
  return Passes(item) && MatchesMask(item);
}
