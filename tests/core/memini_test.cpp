/*
 * Runs the same tests on the 8-bit and the UTF-16 memory ini: parsing, typed reads, writing,
 * deleting and the text form. Each test loads a text through the constructor and then asks by
 * section and key, ignoring case. Among duplicates the first match wins, and a value that is
 * missing or does not parse gives the caller's default.
 */
#include "core/memini.h"

#include <gtest/gtest.h>

#include <climits>

#include "core/textconv.h"

namespace {

// The 8-bit and the wide ini follow the same rules; every typed test runs on
// both, with texts written in UTF-8 here.
template <class Ini>
class MemIniTest : public ::testing::Test {
 protected:
  using String = typename Ini::String;
  // Converts a UTF-8 literal to the string type of the ini under test. if constexpr picks the
  // branch at compile time, so one table of texts serves both types.
  static String S(std::string_view utf8) {
    if constexpr (std::is_same_v<String, std::string>)
      return std::string(utf8);
    else
      return Utf8ToUtf16(utf8);
  }
  // Reads with a visible marker as default, which keeps a missing key apart from a key with an
  // empty value: "empty=" gives "", "comment" gives "<default>".
  String Read(const Ini& ini, std::string_view section, std::string_view key) {
    return ini.ReadString(S(section), S(key), S("<default>"));
  }
};
using IniTypes = ::testing::Types<TMemIni, TMemIniW>;
TYPED_TEST_SUITE(MemIniTest, IniTypes);

TYPED_TEST(MemIniTest, LoadingRules) {
  auto S = [](std::string_view t) { return TestFixture::S(t); };
  TypeParam ini(S("before=dropped\r\n"
                  "[ Main ]\r\n"
                  "  Key One  =  value one  \r\n"
                  "; comment=ignored\n"
                  "\tno equals sign \n"
                  "\n"
                  "dup=first\r"
                  "dup=second\n"
                  "empty=\n"
                  "eq=a=b\n"
                  "[main]\n"
                  "dup=other section\n"
                  "[Ärger]\n"
                  "Größe=groß\n"
                  "[Другой]\n"
                  "КЛЮЧ=значение\n"));
  // Names and values are trimmed, so "[ Main ]" is found as "main". The second "[main]" is hidden
  // behind it, which is why dup stays "first". Only the first "=" splits a line: eq gives "a=b".
  // Case folding covers Ä and Cyrillic letters but does not turn ß into SS.
  struct Case { const char* section; const char* key; const char* want; } cases[] = {
      {"main", "key one", "value one"},
      {"MAIN", "KEY ONE", "value one"},
      {"main", "dup", "first"},
      {"main", "empty", ""},
      {"main", "eq", "a=b"},
      {"main", "before", "<default>"},
      {"main", "no equals sign", "<default>"},
      {"main", "comment", "<default>"},
      {"ärger", "GRÖSSE", "<default>"},
      {"ÄRGER", "gRÖße", "groß"},
      {"другой", "ключ", "значение"},
      {"missing", "key one", "<default>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(this->Read(ini, c.section, c.key), S(c.want)) << c.section << "/" << c.key;
  EXPECT_EQ(ini.ReadSections(), (std::vector{S("Main"), S("main"), S("Ärger"), S("Другой")}));
  // Keys come from the first matching section only, with duplicates kept. The line without "=" is
  // no key, yet it appears in the section values below; the comment line is in neither list.
  EXPECT_EQ(ini.ReadSection(S("main")), (std::vector{S("Key One"), S("dup"), S("dup"), S("empty"), S("eq")}));
  EXPECT_EQ(ini.ReadSectionValues(S("main")),
            (std::vector{S("Key One=value one"), S("no equals sign"), S("dup=first"), S("dup=second"), S("empty="),
                         S("eq=a=b")}));
}

TYPED_TEST(MemIniTest, ByteOrderMarkDoesNotHideFirstSection) {
  typename TypeParam::String text;
  if constexpr (std::is_same_v<TypeParam, TMemIni>)
    text = "\xEF\xBB\xBF[a]\nk=v\n";
  else
    text = u"\uFEFF[a]\nk=v\n";
  TypeParam ini(text);
  EXPECT_EQ(this->Read(ini, "a", "k"), TestFixture::S("v"));
}

TYPED_TEST(MemIniTest, TypedReads) {
  auto S = [](std::string_view t) { return TestFixture::S(t); };
  TypeParam ini(S("[n]\nhex=0x1F\nHEX=0X1f\ndec=-42\nletters=abc\nbare=0x\nneg1=0xFFFFFFFF\n"
                  "big=0x100000000\nover=2147483648\nmin=-2147483648\nmixed=12abc\nyes=yes\nzero=0\nseven=7\n"));
  // 0x1F is 31. Hex may fill all 32 bits, so 0xFFFFFFFF becomes -1, while 0x100000000 needs a 33rd
  // bit and gives the default 5. Decimal must fit a signed 32-bit number: 2147483648 is one too
  // many, -2147483648 just fits.
  struct Case { const char* key; int32_t want; } cases[] = {
      {"hex", 31}, {"dec", -42}, {"letters", 5}, {"bare", 5}, {"neg1", -1}, {"big", 5},
      {"over", 5}, {"min", INT32_MIN}, {"mixed", 5}, {"missing", 5}};
  for (const auto& c : cases) EXPECT_EQ(ini.ReadInteger(S("n"), S(c.key), 5), c.want) << c.key;
  // A bool is true for a nonzero number, so 7 counts as true. "yes" is not a number and gives
  // whichever default was passed.
  EXPECT_TRUE(ini.ReadBool(S("n"), S("seven"), false));
  EXPECT_FALSE(ini.ReadBool(S("n"), S("zero"), true));
  EXPECT_TRUE(ini.ReadBool(S("n"), S("yes"), true));
  EXPECT_FALSE(ini.ReadBool(S("n"), S("yes"), false));
}

TYPED_TEST(MemIniTest, WrittenValuesSurviveTheTextRoundTrip) {
  auto S = [](std::string_view t) { return TestFixture::S(t); };
  TypeParam ini(S("[main]\nname=old\n; comment\nkeep=1\n"));
  ini.WriteString(S("MAIN"), S("Name"), S("new value"));
  ini.WriteString(S("main"), S("added"), S("x = y"));
  ini.WriteInteger(S("numbers"), S("n"), -7);
  ini.WriteBool(S("numbers"), S("b"), true);
  // A line break cannot smuggle a section or key into the file.
  ini.WriteString(S("numbers"), S("evil"), S("a\r\n[main]\r\nkeep=0"));
  auto text = ini.GetText();
  // Overwriting name keeps its place and its old spelling, new keys go to the end, and the comment
  // is not written back. CR and LF each turn into one space, hence the double spaces in evil.
  EXPECT_EQ(text, S("[main]\r\nname=new value\r\nkeep=1\r\nadded=x = y\r\n\r\n"
                    "[numbers]\r\nn=-7\r\nb=1\r\nevil=a  [main]  keep=0\r\n\r\n"));
  TypeParam again(text);
  EXPECT_EQ(this->Read(again, "main", "name"), S("new value"));
  EXPECT_EQ(this->Read(again, "main", "keep"), S("1"));
  EXPECT_EQ(again.ReadInteger(S("numbers"), S("n"), 0), -7);
  EXPECT_TRUE(again.ReadBool(S("numbers"), S("b"), false));
  EXPECT_EQ(again.ReadSections().size(), 2u);
  EXPECT_EQ(again.GetText(), text);
}

TYPED_TEST(MemIniTest, EraseSectionAndDeleteKey) {
  auto S = [](std::string_view t) { return TestFixture::S(t); };
  TypeParam ini(S("[a]\nk=1\nk=2\nj=3\n[b]\nk=4\n[A]\nk=5\n"));
  EXPECT_TRUE(ini.ValueExists(S("a"), S("K")));
  // Removes both k lines of the first section, otherwise k=2 would surface after k=1 is gone. The
  // key j stays.
  ini.DeleteKey(S("A"), S("k"));
  EXPECT_FALSE(ini.ValueExists(S("a"), S("k")));
  EXPECT_EQ(this->Read(ini, "a", "j"), S("3"));
  // Erasing takes [a] and [A] together, so the later duplicate does not come into view once the
  // first is gone.
  ini.EraseSection(S("a"));
  EXPECT_FALSE(ini.SectionExists(S("a")));
  EXPECT_EQ(ini.ReadSections(), std::vector{S("b")});
  EXPECT_EQ(this->Read(ini, "b", "k"), S("4"));
  ini.Clear();
  EXPECT_TRUE(ini.ReadSections().empty());
}

}  // namespace
