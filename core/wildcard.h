// Matching of names against masks with a single-character wildcard and a
// run wildcard (every caller passes "?" and "*").
#pragma once

#include <string>
#include <string_view>
#include <vector>

// True when the whole name matches the mask. The single-character wildcard
// matches any one character; the run wildcard any run of characters (also an
// empty one). Without caseSensitive, characters are compared after upper-case
// mapping. One quirk is kept: a run wildcard whose rest of the mask is made
// of run wildcards only (such as the second "*" in "a**") needs at least one
// more name character, so "a**" does not match "a" while "a*" does.
bool WildcardMatch(std::u16string_view name, std::u16string_view mask, char16_t singleWild = u'?',
                   bool caseSensitive = false, char16_t runWild = u'*');

// True when the name matches any of the masks (UTF-8), tried in list order.
bool WildcardMatchList(std::u16string_view name, const std::vector<std::string>& masks, char16_t singleWild = u'?',
                       bool caseSensitive = false, char16_t runWild = u'*');
