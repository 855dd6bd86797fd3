#include "core/wildcard.h"

#include "core/textconv.h"
#include "core/widecase.h"

namespace {

bool SameChar(char16_t m, char16_t n, char16_t singleWild, bool caseSensitive) {
  if (m == singleWild || m == n) return true;
  return !caseSensitive && UpperWideChar(m) == UpperWideChar(n);
}

// Glob matching in linear space: on a mismatch go back to the last run
// wildcard and let it take one more name character. This gives the same
// answers as trying every split recursively, without its exponential cost.
bool GlobMatch(std::u16string_view name, std::u16string_view mask, char16_t singleWild, bool caseSensitive,
               char16_t runWild) {
  size_t n = 0, m = 0;
  size_t starMask = std::u16string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == runWild) {
      starMask = m++;
      starName = n;
    } else if (m < mask.size() && SameChar(mask[m], name[n], singleWild, caseSensitive)) {
      ++m;
      ++n;
    } else if (starMask != std::u16string_view::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == runWild) ++m;
  return m == mask.size();
}

}  // namespace

bool WildcardMatch(std::u16string_view name, std::u16string_view mask, char16_t singleWild, bool caseSensitive,
                   char16_t runWild) {
  // A run wildcard tries its rest of the mask only against non-empty name
  // remainders. That matters only when the rest is made of run wildcards: a
  // trailing run of two or more then needs one more name character, so the
  // part before it must match a proper prefix of the name.
  size_t head = mask.size();
  while (head > 0 && mask[head - 1] == runWild) --head;
  if (mask.size() - head < 2) return GlobMatch(name, mask, singleWild, caseSensitive, runWild);
  std::u16string needsMore(mask.substr(0, head));
  needsMore += singleWild;
  needsMore += runWild;
  return GlobMatch(name, needsMore, singleWild, caseSensitive, runWild);
}

bool WildcardMatchList(std::u16string_view name, const std::vector<std::string>& masks, char16_t singleWild,
                       bool caseSensitive, char16_t runWild) {
  for (const std::string& mask : masks)
    if (WildcardMatch(name, Utf8ToUtf16(mask), singleWild, caseSensitive, runWild)) return true;
  return false;
}
