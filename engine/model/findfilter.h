// The tests that decide whether a found item is a hit of the find dialog's
// search: the name mask, and, when the search options were open, the type,
// size and date filters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/datetime.h"

class TCustomItem;

// Which size bound the size filter uses.
enum TFindSizeKind : int { fsMinimum = 1, fsMaximum = 2 };
// Which of an item's three DOS time and date pairs the date filter reads.
enum TFindDateKind : int { fdCreated = 1, fdModified = 2, fdLastAccess = 4 };

// What the user asked for when the search started.
struct TFindCriteria {
  // The mask as FindMaskFromName makes it.
  std::u16string mask = u"*";
  // The filters below and case-sensitive masks apply only with the options
  // open; otherwise every item passes and the mask ignores case.
  bool optionsOpen = false;
  bool caseSensitive = false;
  bool typeFilter = false;
  // The chosen type's extensions, each with its "." (".txt").
  std::vector<std::u16string> extensions;
  bool sizeFilter = false;
  TFindSizeKind sizeKind = fsMinimum;
  // Bytes. 64 bits wide, so every bound the size field can hold
  // (2147483647 KB) is used as given.
  uint64_t sizeBound = 0;
  bool dateFilter = false;
  TFindDateKind dateKind = fdCreated;
  TDateTime dateFrom = 0;
  TDateTime dateTo = 0;
};

// The mask for the text of the name field: "*" for an empty text, the text
// between two "*" when it holds no ".", else the text unchanged.
std::u16string FindMaskFromName(std::u16string_view name);
// The size bound in bytes for a bound given in KB; 0 for a negative value.
uint64_t FindSizeBoundFromKB(int64_t kilobytes);

class TFindFilter {
 public:
  explicit TFindFilter(TFindCriteria criteria);

  // True when the item passes the type, size and date filters (always with
  // the options closed). A folder fails while the type or the size filter
  // is on; a date pair that is no valid date fails the date filter; a type
  // without extensions fails the type filter.
  bool Passes(const TCustomItem& item) const;
  // True when the item's name matches the mask (with case only when the
  // options are open and the search is case sensitive).
  bool MatchesMask(const TCustomItem& item) const;
  // True when the item is a hit: a file that passes and matches; a folder
  // that passes and matches and, inside the Deleted folder (deletedFolder
  // true), is flagged deleted itself.
  bool IsHit(const TCustomItem& item, bool deletedFolder) const;

  const TFindCriteria& Criteria() const { return criteria_; }

 private:
  bool PassesSize(const TCustomItem& item) const;
  bool PassesDate(const TCustomItem& item) const;
  bool PassesType(const TCustomItem& item) const;

  TFindCriteria criteria_;
  // The extensions in upper case.
  std::vector<std::u16string> upperExtensions_;
};
