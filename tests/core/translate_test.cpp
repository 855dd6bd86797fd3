/*
 * Runs the translation object against small language files written to a temporary folder.
 * ReadLanguageInfos collects the file headers, one successful switch loads the text pairs and font
 * rules, and from then on lookups go through the global Translation pointer or the object itself.
 * The tests fix how a text is trimmed, matched, checked for placeholders and filled with branding,
 * and what remains when a language, a file or an entry is absent.
 */
#include "core/translate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/oemini.h"
#include "core/placeholders.h"
#include "core/textconv.h"
#include "tests/support/fakemsgbox.h"
#include "tests/support/testsupport.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFileText;

// Each sN is an English text and dN its translation. The doubled backslashes put a literal \n or
// \r into the file, which the lookup treats as line breaks. Entries s0 and s2 share a text to test
// duplicates, and s7 and s8 have translations whose placeholders do not fit.
constexpr const char* kGerman =
    "[languageinfo]\n"
    "baseid=3000\nmslangid=0x0407\nsname=German\ndname=Deutsch\ncharset=ANSI_CHARSET\n"
    "actLangAbbrev=de\nappendstringid=10\n"
    "[content]\n"
    "s0=Cancel\nd0=Abbrechen\n"
    "s1=First line\\nsecond line\nd1=Erste Zeile\\nzweite Zeile\n"
    "s2=Cancel\nd2=Nicht diese\n"
    "s3=About $productnamelong$\nd3=Über $productnamelong$ ($productnameshort$, $companyname$, $version$, "
    "$website$)\n"
    "s4=Pair\nd4=a\\r\\nb\\rc\n"
    "s5=\nd5=empty source\n"
    "s6=Copied %d of %s\nd6=%d von %s kopiert\n"
    "s7=Open %s on %d\nd7=Auf %d %s öffnen\n"
    "s8=Free %s\nd8=Frei\n"
    "s9=Done 100%% of %lu\nd9=%lu zu 100%% fertig, 5% mehr\n";

// A language folder with German; the global translation object and
// branding settings set for the test's duration.
class TranslateTest : public ::testing::Test {
 protected:
  // Leaves the object with headers read and branding set but no language chosen; a test that wants
  // German must switch to 3000 itself.
  void SetUp() override {
    WriteFileText(dir.File("german.lif"), kGerman);
    oem = std::make_unique<TOEMIni>(dir.Path() + "/");
    oem->productname = u"Rescue";
    oem->productnamelong = u"Rescue Pro";
    oem->company = u"Maker";
    oem->version = "2.1";
    oem->website = u"example.org";
    tr.SetBranding(oem.get());
    Translation = &tr;
    ASSERT_TRUE(tr.ReadLanguageInfos(dir.Path()));
  }
  // The object is a member and goes away with the fixture, so the global pointer has to be cleared
  // before it dangles.
  void TearDown() override {
    Translation = nullptr;
  }
  TempDir dir;
  std::unique_ptr<TOEMIni> oem;
  TTranslation tr;
};

// Before a switch even the branding names stay as written. The two abbreviation calls differ as
// well: one falls back to "en", the other returns a valid pointer to an empty string.
TEST_F(TranslateTest, WithoutLanguageOnlyTrims) {
  EXPECT_EQ(Translate("  \tAbout $productnamelong$\r\n"), u"About $productnamelong$");
  EXPECT_EQ(Translate("Cancel"), u"Cancel");
  EXPECT_EQ(tr.GetLangAbbrev(), std::string("en"));
  ASSERT_NE(CurrentLangAbbrev(), nullptr);
  EXPECT_EQ(*CurrentLangAbbrev(), "");
}

// The key is compared with its branding names still in place, so "About $productnamelong$" finds
// s3, and the names are filled in afterwards. A text without an entry has them filled in too. Any
// of the three line break forms matches the \n of the file, and the result uses "\r\n".
TEST_F(TranslateTest, LookupTable) {
  ASSERT_TRUE(tr.SwitchToLanguage(3000));
  struct Case {
    const char* english;
    std::u16string want;
  } cases[] = {
      {" Cancel ", u"Abbrechen"},  // trimmed; the first of two entries wins
      {"First line\r\nsecond line", u"Erste Zeile\r\nzweite Zeile"},
      {"First line\nsecond line", u"Erste Zeile\r\nzweite Zeile"},
      {"First line\rsecond line", u"Erste Zeile\r\nzweite Zeile"},
      {"About $productnamelong$", u"Über Rescue Pro (Rescue, Maker, 2.1, example.org)"},
      {"Pair", u"a\r\nb\r\nc"},  // "\r\n" is one line break
      {"Not in the file $website$", u"Not in the file example.org"},
      // A translation is used as a format only with the English text's
      // placeholders in their order; otherwise the English text is.
      {"Copied %d of %s", u"%d von %s kopiert"},
      {"Open %s on %d", u"Open %s on %d"},
      {"Free %s", u"Free %s"},
      {"Done 100%% of %lu", u"%lu zu 100%% fertig, 5% mehr"},
      {"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(Translate(c.english), c.want) << c.english;
  // Two separate abbreviations for one language: "de" is the actLangAbbrev of the file, while "ge"
  // is no value in it.
  EXPECT_EQ(tr.GetLangAbbrev(), std::string("ge"));
  EXPECT_EQ(*CurrentLangAbbrev(), "de");
  EXPECT_EQ(tr.Translate("Cancel"), u"Abbrechen");
}

// "%%" is consumed as a pair, so the s in "%%s" is plain text. Flags, width, precision and length
// stay part of the placeholder, which makes "%d" and "%lu" different.
TEST(FormatPlaceholders, FindsConversionsAsWritten) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> want;
  } cases[] = {
      {u"plain", {}},
      {u"%s and %d", {u"%s", u"%d"}},
      {u"%-5.2f|%lu|%llx|%p|%08X|%*d|%zu|%D", {u"%-5.2f", u"%lu", u"%llx", u"%p", u"%08X", u"%*d", u"%zu", u"%D"}},
      {u"100%% of %s", {u"%s"}},
      {u"5% more, 20 %", {}},  // a "%" before a blank or at the end is text
      {u"%%s", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatPlaceholders(c.text), c.want) << Utf16ToUtf8(c.text);
  EXPECT_TRUE(SamePlaceholders(u"On device: %s", u"Auf Gerät: %s"));
  EXPECT_FALSE(SamePlaceholders(u"%s (%d)", u"%d (%s)"));
  EXPECT_FALSE(SamePlaceholders(u"%s", u"%s %s"));
}

// A switch to an unknown id fails without using up the one switch allowed; after a success even
// the same language is refused.
TEST_F(TranslateTest, OnlyTheFirstSwitchWorks) {
  EXPECT_FALSE(tr.SwitchToLanguage(1234));
  EXPECT_TRUE(tr.SwitchToLanguage(3000));
  EXPECT_FALSE(tr.SwitchToLanguage(3000));
  EXPECT_FALSE(tr.SwitchToLanguageByIndex(0));
  EXPECT_EQ(tr.CurrentBaseID(), 3000);
}

// "Cancel" is found and shows nothing. The missing text shows a box on both calls, so misses are
// not remembered, and its line break appears as \n, the form used in the language file.
TEST_F(TranslateTest, TestModeShowsEveryMissingText) {
  testsupport::RecordingMessageBox boxes;
  tr.SetTestMode(true);
  ASSERT_TRUE(tr.SwitchToLanguage(3000));
  Translate("Cancel");
  Translate("Missing\r\none");
  Translate("Missing\r\none");
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].caption, "Translation ERROR!");
  EXPECT_EQ(boxes.boxes[0].text, "translation string not found (check lif-file): Missing\\none");
}

// The header was read during SetUp, so the switch still knows the language. Texts stay English,
// but branding is filled in as after any switch.
TEST_F(TranslateTest, VanishedFileStillSwitchesWithEmptyTable) {
  std::remove(dir.File("german.lif").c_str());
  ASSERT_TRUE(tr.SwitchToLanguage(3000));
  EXPECT_EQ(Translate("Cancel"), u"Cancel");
  EXPECT_EQ(Translate("$companyname$"), u"Maker");
}

TEST(LanguageFolder, FindsLanguageFilesOnly) {
  TempDir dir;
  WriteFileText(dir.File("a.lif"), "[languageinfo]\ndname=A\nbaseid=1\n");
  WriteFileText(dir.File("b.lif"), "[languageinfo]\nsname=no display name\n");
  WriteFileText(dir.File("c.txt"), "[languageinfo]\ndname=C\n");
  // UTF-16 big-endian with its signature.
  std::u16string text = u"[languageinfo]\ndname=日本語\nbaseid=7000\nlangNameNative=日本語\n";
  std::string bytes = "\xFE\xFF";
  // High byte first, as the FE FF signature announces: U+65E5 is written as 65 E5.
  for (char16_t c : text) {
    bytes += static_cast<char>(c >> 8);
    bytes += static_cast<char>(c & 0xFF);
  }
  WriteFileText(dir.File("d.lif"), bytes);
  TTranslation tr;
  ASSERT_TRUE(tr.ReadLanguageInfos(dir.Path()));
  EXPECT_EQ(tr.LanguageFolder(), dir.Path() + "/");
  // b.lif has no display name and c.txt has the wrong extension, so only a.lif and d.lif count, at
  // indexes 0 and 1.
  ASSERT_EQ(tr.GetLanguageCount(), 2);
  TLanguageInfo info;
  ASSERT_TRUE(tr.GetLanguageInfo(1, info));
  EXPECT_EQ(info.dname, "日本語");
  EXPECT_EQ(info.langNameNative, u"日本語");
  // Keys the file omits get defaults: the English help page and "en".
  EXPECT_EQ(info.helppage, "english/recovery.htm");
  EXPECT_EQ(info.actLangAbbrev, "en");
  EXPECT_FALSE(tr.GetLanguageInfo(2, info));
  ASSERT_TRUE(tr.SwitchToLanguageByIndex(1));
  EXPECT_EQ(tr.GetLangAbbrev(), std::string("ja"));

  TempDir empty;
  TTranslation none;
  EXPECT_FALSE(none.ReadLanguageInfos(empty.Path()));
}

TEST(LanguageFolder, MatchesWindowsLanguageIds) {
  TempDir dir;
  WriteFileText(dir.File("1.lif"), "[languageinfo]\ndname=English\nbaseid=1000\nmslangid=0x0409\n");
  WriteFileText(dir.File("2.lif"), "[languageinfo]\ndname=Deutsch\nbaseid=3000\nmslangid=0x0407\n");
  // The low 10 bits of a Windows language id are the primary language: 0x0807 and 0x0407 both give
  // 7. An inexact match compares only these, an exact one the whole id.
  struct Case {
    int32_t langId;
    bool exact;
    int32_t baseid;  // 0: no match
  } cases[] = {
      {0x0807, false, 3000},  // German (Switzerland) matches German by its primary language
      {0x0807, true, 0},
      {0x0407, true, 3000},
      {0x0809, false, 1000},
      {0x0411, false, 0},
  };
  for (const Case& c : cases) {
    // An object accepts one switch only, so each case needs a fresh one; its base id stays 0 when
    // nothing matched.
    TTranslation tr;
    ASSERT_TRUE(tr.ReadLanguageInfos(dir.Path()));
    EXPECT_EQ(tr.SwitchToLanguageByLangID(c.langId, c.exact), c.baseid != 0) << std::hex << c.langId;
    EXPECT_EQ(tr.CurrentBaseID(), c.baseid) << std::hex << c.langId;
  }
}

TEST(FontRules, RulesInUseAreNumberedWithoutGaps) {
  TempDir dir;
  WriteFileText(dir.File("j.lif"),
                "[languageinfo]\ndname=J\nbaseid=7000\ncharset=SHIFTJIS_CHARSET\ndefaultfont=MS UI Gothic\n"
                "minfontsize=9\n"
                "ReplaceFontFrom0=Tahoma\nReplaceFontTo0=Arial\nReplaceFont0Enlargement=1\nDisableBoldFont0=1\n"
                "ReplaceFontFrom1=Arial\nReplaceFont1Enlargement=2\n"
                // Three rules are in use, so rules 0 to 2 are tried and rule 3 never.
                "ReplaceFontFrom3=Verdana\nReplaceFontTo3=Courier\n");
  // Tahoma 8 shows the whole chain: rule 0 makes it Arial 9 without bold, then rule 1 matches
  // Arial, adds 2 and, having no target, sets the default font at 11. The minimum of 9 must come
  // after the rules, since raising 8 first would end at 12. The charset becomes 128 even where no
  // rule matches.
  TTranslation tr;
  ASSERT_TRUE(tr.ReadLanguageInfos(dir.Path()));
  ASSERT_TRUE(tr.SwitchToLanguage(7000));
  EXPECT_EQ(tr.Info().fontRuleCount, 3);
  struct Case {
    TFontDesc in;
    TFontDesc want;
  } cases[] = {
      // Later rules see the name earlier ones set; an empty target is the default font.
      {{"Tahoma", 8, 1, true}, {"MS UI Gothic", 11, 128, false}},
      {{"Arial", 10, 1, true}, {"MS UI Gothic", 12, 128, true}},
      {{"Verdana", 10, 1, false}, {"Verdana", 10, 128, false}},
      {{"Other", 6, 0, false}, {"Other", 9, 128, false}},  // raised to minfontsize
  };
  for (Case& c : cases) {
    TFontDesc f = c.in;
    tr.ApplyFontRules(f);
    EXPECT_EQ(f.name, c.want.name) << c.in.name;
    EXPECT_EQ(f.size, c.want.size) << c.in.name;
    EXPECT_EQ(f.charset, c.want.charset) << c.in.name;
    EXPECT_EQ(f.bold, c.want.bold) << c.in.name;
  }
}

// Names are matched with their case; an unknown or empty name gives 1, the Windows default
// charset.
TEST(FontRules, CharsetNames) {
  EXPECT_EQ(CharsetFromName("ANSI_CHARSET"), 0);
  EXPECT_EQ(CharsetFromName("EASTEUROPE_CHARSET"), 238);
  EXPECT_EQ(CharsetFromName("OEM_CHARSET"), 255);
  EXPECT_EQ(CharsetFromName("shiftjis_charset"), 1);
  EXPECT_EQ(CharsetFromName(""), 1);
}

}  // namespace
