/*
 * Finds which part of a piece of sectors lies in a known bad range and adds newly failed sectors
 * to the list. The upper and lower of a lookup are indexes into that list, so it must not change
 * between the lookup and the recording that uses them.
 */
#include "engine/devices/badsectors.h"

#include <algorithm>

TBadSectorLookup FindBadSectorRange(const TBadSectorList& ranges, int64_t s, int64_t e) {
  TBadSectorLookup answer;
  int64_t readEnd = e;
  for (size_t i = 0; i < ranges.size(); ++i) {
    const TBadSectorRange& r = ranges[i];
    if (r.First <= s && s <= r.Last) {
      TBadSectorLookup skip;
      skip.skip = true;
      skip.count = std::min(e, r.Last) - s + 1;
      skip.containing = static_cast<int>(i);
      return skip;
    }
    // The ranges need not be sorted, so each one may pull the end closer: for [10, 20] with ranges
    // 15-16 and 12-12, readEnd becomes 14, then 11, and count is 2.
    if (r.First > s && r.First <= readEnd) readEnd = r.First - 1;
    if (r.First == s + 1) answer.upper = static_cast<int>(i);
    if (r.Last == s - 1) answer.lower = static_cast<int>(i);
  }
  answer.count = readEnd - s + 1;
  return answer;
}

void RecordBadSector(TBadSectorList& ranges, const TBadSectorLookup& lookup, int64_t sector, bool& havePending,
                     TBadSectorRange& pending) {
  if (lookup.containing >= 0) return;
  if (havePending) {
    pending.First = std::min(pending.First, sector);
    pending.Last = std::max(pending.Last, sector);
  } else if (lookup.upper >= 0) {
    ranges[static_cast<size_t>(lookup.upper)].First = sector;
  } else if (lookup.lower >= 0) {
    ranges[static_cast<size_t>(lookup.lower)].Last = sector;
  } else {
    havePending = true;
    pending = {sector, sector};
  }
}
