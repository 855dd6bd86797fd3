// The ini reader with the rules of the Windows profile functions, the
// language lookup, and the language files that ship with the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "postvane/inifile.h"
#include "postvane/lang.h"
#include "tests/support/testsupport.h"

namespace {

// One lookup in an ini text. A value of nullopt means that nothing was found, which differs from
// "", the value of a key with nothing after its "=".
struct IniCase {
  const char* what;
  std::string text;
  std::string section;
  std::string key;
  std::optional<std::string> value;
};

TEST(IniTextValue, FollowsWindowsProfileRules) {
  // Names are compared without case, and blanks around names and values are dropped. One matching
  // pair of quotes is then removed, which keeps the blanks inside it: ""x"" becomes "x" with its
  // inner quotes, while "x' stays whole. Only the first section of a name is searched: [a] without
  // k gives nothing, although a later [A] has it.
  const IniCase cases[] = {
      {"plain", "[MainForm]\nButtonBack=Back\n", "MainForm", "ButtonBack", "Back"},
      {"section case", "[MainForm]\nEmailSavedMsg=Saved\n", "Mainform", "EmailSavedMsg", "Saved"},
      {"key case", "[a]\nKey=v\n", "a", "KEY", "v"},
      {"trimmed", "  [ a ]  \n  key  =  two words  \n", "a", "key", "two words"},
      {"quotes kept blank", "[a]\nk=\"Save file to: \"\n", "a", "k", "Save file to: "},
      {"single quotes", "[a]\nk='x'\n", "a", "k", "x"},
      {"unmatched quotes", "[a]\nk=\"x'\n", "a", "k", "\"x'"},
      {"only one pair", "[a]\nk=\"\"x\"\"\n", "a", "k", "\"x\""},
      {"commas", "[a]\nk=one, two, three\n", "a", "k", "one, two, three"},
      {"equals in value", "[a]\nk=a=b\n", "a", "k", "a=b"},
      {"empty value", "[a]\nk=\n", "a", "k", ""},
      {"first key wins", "[a]\nk=1\nk=2\n", "a", "k", "1"},
      {"first section wins", "[a]\nx=1\n[b]\nk=b\n[A]\nk=2\n", "a", "k", std::nullopt},
      {"crlf and bom", "\xEF\xBB\xBF[a]\r\nk=v\r\n", "a", "k", "v"},
      {"comment", "[a]\n;k=c\nk=v\n", "a", "k", "v"},
      {"other section", "[b]\nk=v\n", "a", "k", std::nullopt},
      {"missing key", "[a]\nj=v\n", "a", "k", std::nullopt},
      {"key before any section", "k=v\n[a]\n", "a", "k", std::nullopt},
      {"utf-8 text", "[a]\nk=Zur\xC3\xBC" "ck\n", "a", "k", "Zur\xC3\xBC" "ck"},
  };
  for (const IniCase& c : cases) EXPECT_EQ(IniTextValue(c.text, c.section, c.key), c.value) << c.what;
}

class LangTest : public ::testing::Test {
 protected:
  // The folder and the language are global settings that outlast a test, so each test points the
  // folder at its own empty one.
  void SetUp() override { SetLangFolder(dir_.Path()); }
  // Puts back English and the shipped folder for tests that run later in the same process.
  void TearDown() override {
    SetLanguage("en");
    SetLangFolder(std::string(TEST_APP_DIR) + "/lang");
  }
  testsupport::TempDir dir_;
};

TEST_F(LangTest, MissingFileGivesTheMissingStringText) {
  // The new folder holds no file for "xx". The text that comes back names the key first, then the
  // section.
  SetLanguage("xx");
  EXPECT_EQ(GetLangText("MainForm", "ButtonBack"), "<missing string: ButtonBack in MainForm>");
}

TEST_F(LangTest, ReadsTheFileOfTheLanguageEveryTime) {
  testsupport::WriteFileText(dir_.File("de.lng"), "[General]\nCancel=Abbrechen\n");
  SetLanguage("de");
  EXPECT_EQ(GetLangText("General", "Cancel"), "Abbrechen");
  // Rewrites the file without setting the language again; the new text must still appear, so
  // nothing read earlier may be kept.
  testsupport::WriteFileText(dir_.File("de.lng"), "[General]\nCancel=Stopp\n");
  EXPECT_EQ(GetLangText("General", "Cancel"), "Stopp");
  EXPECT_EQ(GetLangText("General", "Other"), "<missing string: Other in General>");
}

TEST_F(LangTest, LanguageMustNameAFileInTheFolder) {
  testsupport::WriteFileText(dir_.File("x.lng"), "[General]\nCancel=found\n");
  const std::string sub = dir_.File("sub");
  ASSERT_TRUE(std::filesystem::create_directory(sub));
  SetLangFolder(sub);
  // The path would lead from "sub" to the x.lng that was written above. As that file exists and
  // has the key, the missing text shows that the name was refused, not that there was no file.
  SetLanguage("../x");
  EXPECT_EQ(GetLangText("General", "Cancel"), "<missing string: Cancel in General>");
}

// The keys every window reads, with the English texts the windows show.
struct LangKey {
  const char* section;
  const char* key;
  const char* english;  // nullptr: no fixed design text
};

// Two rows spell the section "Mainform" with a small f, which works because section names are
// compared without case. Rows with nullptr are checked only for a text that is present and not
// empty.
const LangKey kKeys[] = {
    {"MainForm", "ButtonBack", "Back"},
    {"MainForm", "ButtonSaveMail", "Save mail"},
    {"MainForm", "ButtonPrintMail", "Print mail"},
    {"MainForm", "CheckBoxShowHeader", "Show header"},
    {"MainForm", "CheckBoxShowActivityLog", "Show activity log"},
    {"MainForm", "CheckBoxShowRawMessage", "Show raw message"},
    {"MainForm", "TabsheetText", "Text"},
    {"MainForm", "TabsheetHTML", "HTML"},
    {"MainForm", "TabsheetAttachments", "Attachments"},
    {"MainForm", "ColumnSubject", "Subject"},
    {"MainForm", "ColumnFrom", "From"},
    {"MainForm", "ColumnEMail", "E-Mail"},
    {"MainForm", "ColumnTo", "To"},
    {"MainForm", "ColumnDate", "Date"},
    {"MainForm", "ButtonOpen", "Open"},
    {"MainForm", "ButtonSave", "Save"},
    {"Mainform", "EmailSavedMsg", nullptr},
    {"Mainform", "InformationText", nullptr},
    {"ChooseClientForm", "ChooseMailClient", "Choose your mail client software:"},
    {"ChooseClientForm", "SelectLocationText",
     "Select mail data drive and choose a folder where to start finding mail data."},
    {"ChooseClientForm", "OutlookExpressBtn", "Outlook Express"},
    {"ChooseClientForm", "OutlookBtn", "Outlook"},
    {"ChooseClientForm", "EudoraBtn", "Eudora"},
    {"ChooseClientForm", "MozillaBtn", "Netscape/Mozilla"},
    {"ChooseClientForm", "BeckyBtn", "Becky"},
    {"ChooseClientForm", "WinMailBtn", "Windows Live Mail"},
    {"FindMailForm", "FindText", "Finding mail data..."},
    {"General", "Cancel", "Cancel"},
    {"DirSelForm", "Caption", "Choose directory..."},
    {"DirSelForm", "Label1", "Save file to: "},
    {"DirSelForm", "ButtonOk", "OK"},
    {"DirSelForm", "ButtonCancel", "&Cancel"},
};

TEST(ShippedLanguageFiles, HoldEveryKey) {
  // This test has no fixture, so it sets the shipped folder itself.
  SetLangFolder(std::string(TEST_APP_DIR) + "/lang");
  for (const char* language : {"en", "ge", "ja"}) {
    SetLanguage(language);
    for (const LangKey& k : kKeys) {
      const std::string text = GetLangText(k.section, k.key);
      // rfind with position 0 can match only at the very start, so this tests for a prefix. A
      // missing key gives a text and no error, and this is how it is noticed.
      EXPECT_EQ(text.rfind("<missing string: ", 0), std::string::npos) << language << " " << k.key;
      EXPECT_FALSE(text.empty()) << language << " " << k.key;
      // The comparison is exact, down to the blank at the end of "Save file to: " and the "&" in
      // "&Cancel".
      if (std::string(language) == "en" && k.english) {
        EXPECT_EQ(text, k.english);
      }
    }
  }
  SetLanguage("ge");
  // The literal is split because "c" is a hex digit and would be taken into the escape before it.
  EXPECT_EQ(GetLangText("MainForm", "ButtonBack"), "Zur\xC3\xBC" "ck");
  SetLanguage("en");
}

}  // namespace
