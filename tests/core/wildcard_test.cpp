#include "core/wildcard.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <random>

#include "core/textconv.h"

namespace {

// The matching rule written out as plain recursion, one step per mask
// character, to check the fast matcher against (case-sensitive only).
bool Reference(std::u16string_view name, std::u16string_view mask) {
  size_t n = 0;
  for (size_t m = 0; m < mask.size(); ++m) {
    if (mask[m] == u'*') {
      std::u16string_view rest = mask.substr(m + 1);
      if (rest.empty()) return true;
      if (n >= name.size()) return false;
      for (size_t k = n; k < name.size(); ++k)
        if (Reference(name.substr(k), rest)) return true;
      return false;
    }
    if (n >= name.size()) return false;
    if (mask[m] != u'?' && mask[m] != name[n]) return false;
    ++n;
  }
  return n == name.size();
}

std::string Random(std::mt19937& rng, const std::string& alphabet, size_t maxLen) {
  std::uniform_int_distribution<size_t> len(0, maxLen), pick(0, alphabet.size() - 1);
  std::string s(len(rng), ' ');
  for (char& c : s) c = alphabet[pick(rng)];
  return s;
}

TEST(WildcardMatch, Examples) {
  struct Case {
    const char16_t* name;
    const char16_t* mask;
    bool caseSensitive;
    bool want;
  } cases[] = {
      {u"", u"*", false, true},          {u"anything.at.all", u"*", false, true},
      {u"", u"a*", false, false},        {u"x.txt", u"*.txt", false, true},
      {u"x.txt2", u"*.txt", false, false}, {u"abc", u"ABC", false, true},
      {u"abc", u"ABC", true, false},     {u"abc", u"a?c", true, true},
      {u"ac", u"a?c", false, false},     {u"a", u"a*", false, true},
      {u"a", u"a**", false, false},      {u"ab", u"a**", false, true},
      {u"", u"**", false, false},        {u"x", u"**", false, true},
      {u"\u00e4rger.doc", u"\u00c4*.DOC", false, true},
      {u"\u00e4rger.doc", u"\u00c4*.DOC", true, false},
      {u"a.b.c", u"*.*.*", false, true}, {u"", u"", false, true},
      {u"a", u"", false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WildcardMatch(c.name, c.mask, u'?', c.caseSensitive, u'*'), c.want)
        << Utf16ToUtf8(c.name) << " / " << Utf16ToUtf8(c.mask) << " cs=" << c.caseSensitive;
}

TEST(WildcardMatch, OtherWildcardCharacters) {
  EXPECT_TRUE(WildcardMatch(u"abc", u"a#c", u'#', true, u'%'));
  EXPECT_TRUE(WildcardMatch(u"abcd", u"a%", u'#', true, u'%'));
  EXPECT_FALSE(WildcardMatch(u"a?c", u"a*", u'#', true, u'%'));  // "*" is a plain character here
  EXPECT_TRUE(WildcardMatch(u"a*", u"a*", u'#', true, u'%'));
}

TEST(WildcardMatch, AgreesWithRecursiveRule) {
  std::mt19937 rng(1234);
  for (int i = 0; i < 20000; ++i) {
    std::u16string name = Utf8ToUtf16(Random(rng, "ab.", 7));
    std::u16string mask = Utf8ToUtf16(Random(rng, "ab.?**", 6));
    ASSERT_EQ(WildcardMatch(name, mask, u'?', true, u'*'), Reference(name, mask))
        << Utf16ToUtf8(name) << " / " << Utf16ToUtf8(mask);
  }
}

// fnmatch(3) is the outside oracle; its rule differs only for a trailing run
// of two or more "*", so masks here have no two "*" in a row, and no "[" or
// "\" (special to fnmatch).
TEST(WildcardMatch, AgreesWithFnmatchCaseFold) {
  std::mt19937 rng(99);
  int matches = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string name = Random(rng, "aAbB.x-", 8);
    std::string mask = Random(rng, "aAbB.?*", 6);
    if (mask.find("**") != std::string::npos) continue;
    bool want = fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
    matches += want;
    ASSERT_EQ(WildcardMatch(Utf8ToUtf16(name), Utf8ToUtf16(mask), u'?', false, u'*'), want) << name << " / " << mask;
  }
  EXPECT_GT(matches, 500);  // the generated cases are not all misses
}

TEST(WildcardMatch, ManyRunWildcardsStayFast) {
  // Recursion over every split would take ages here.
  std::u16string name(5000, u'a');
  EXPECT_FALSE(WildcardMatch(name, u"*a*a*a*a*a*a*a*a*a*a*b", u'?', false, u'*'));
  EXPECT_TRUE(WildcardMatch(name + u"b", u"*a*a*a*a*a*a*a*a*a*a*b", u'?', false, u'*'));
}

TEST(WildcardMatchList, AnyMaskInOrder) {
  const std::vector<std::string> masks{"*.doc", "REPORT?.*", "\xC3\x84*"};  // last: "Ä*" in UTF-8
  EXPECT_TRUE(WildcardMatchList(u"letter.DOC", masks));
  EXPECT_TRUE(WildcardMatchList(u"report1.txt", masks));
  EXPECT_TRUE(WildcardMatchList(u"\u00e4pfel", masks));
  EXPECT_FALSE(WildcardMatchList(u"report12.txt", masks));
  EXPECT_FALSE(WildcardMatchList(u"x", {}));
}

}  // namespace
