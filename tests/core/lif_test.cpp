// Checks the language files of data/lif against the sources: every text
// that the code passes to Translate or TranslateLater as a literal must be
// in every language file, so a missing translation fails here and not in
// front of a user.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "core/placeholders.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "core/winifile.h"
#include "tests/support/fakemsgbox.h"
#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;

const std::string kSourceDir = TEST_SOURCE_DIR;

// The C++ escapes that user texts use.
std::string Unescape(const std::string& literal) {
  std::string out;
  for (size_t i = 0; i < literal.size(); ++i) {
    if (literal[i] != '\\' || i + 1 == literal.size()) {
      out += literal[i];
      continue;
    }
    char c = literal[++i];
    out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
  }
  return out;
}

// Every literal (or run of adjacent literals) passed to Translate or
// TranslateLater below core/, engine/ and ui/, with where it was first found.
std::map<std::string, std::string> CollectTexts() {
  // A text may be split into adjacent literals that the compiler joins.
  static const std::regex call(R"re(\b(?:Translate|TranslateLater)\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\))re");
  static const std::regex piece(R"re("((?:[^"\\]|\\.)*)")re");
  std::map<std::string, std::string> texts;
  for (const char* folder : {"core", "engine", "ui"}) {
    for (const auto& entry : fs::recursive_directory_iterator(kSourceDir + "/" + folder)) {
      std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      const std::string source = testsupport::ReadFileText(entry.path().string());
      for (std::sregex_iterator it(source.begin(), source.end(), call), end; it != end; ++it) {
        const std::string literals = (*it)[1].str();
        std::string joined;
        for (std::sregex_iterator p(literals.begin(), literals.end(), piece); p != end; ++p) joined += (*p)[1].str();
        texts.emplace(Unescape(joined), fs::relative(entry.path(), kSourceDir).string());
      }
    }
  }
  return texts;
}

TEST(LanguageFiles, HoldEveryTextOfTheSources) {
  std::map<std::string, std::string> texts = CollectTexts();
  ASSERT_GT(texts.size(), 50u);
  TTranslation list;
  ASSERT_TRUE(list.ReadLanguageInfos(kSourceDir + "/data/lif"));
  ASSERT_EQ(list.GetLanguageCount(), 3);
  for (int i = 0; i < list.GetLanguageCount(); ++i) {
    TTranslation tr;
    ASSERT_TRUE(tr.ReadLanguageInfos(kSourceDir + "/data/lif"));
    ASSERT_TRUE(tr.SwitchToLanguageByIndex(i));
    tr.SetTestMode(true);
    std::string missing;
    for (const auto& [text, where] : texts) {
      testsupport::RecordingMessageBox boxes;
      std::u16string translated = tr.TranslateString(text);
      if (!boxes.boxes.empty()) missing += "  \"" + text + "\" (" + where + ")\n";
      EXPECT_FALSE(translated.empty()) << text;
    }
    EXPECT_TRUE(missing.empty()) << tr.Languages()[static_cast<size_t>(i)].fileName << " lacks:\n" << missing;
  }
}

// Some captions are passed as keys ("ql_information") rather than as
// English text; every language file turns such a key into a caption, so the
// key itself never reaches the user.
TEST(LanguageFiles, TurnEveryCaptionKeyIntoText) {
  static const std::regex key("^[a-z]+(_[a-z0-9]+)+$");
  std::map<std::string, std::string> keys;
  for (const auto& [text, where] : CollectTexts())
    if (std::regex_match(text, key)) keys.emplace(text, where);
  ASSERT_FALSE(keys.empty());
  TTranslation list;
  ASSERT_TRUE(list.ReadLanguageInfos(kSourceDir + "/data/lif"));
  for (int i = 0; i < list.GetLanguageCount(); ++i) {
    TTranslation tr;
    ASSERT_TRUE(tr.ReadLanguageInfos(kSourceDir + "/data/lif"));
    ASSERT_TRUE(tr.SwitchToLanguageByIndex(i));
    for (const auto& [text, where] : keys) {
      const std::string shown = Utf16ToUtf8(tr.TranslateString(text));
      EXPECT_FALSE(shown.empty() || std::regex_match(shown, key))
          << tr.Languages()[static_cast<size_t>(i)].fileName << ": \"" << text << "\" (" << where << ") shows \""
          << shown << "\"";
    }
  }
}

TEST(LanguageFiles, DescribeTheirLanguageCompletely) {
  const char* keys[] = {"baseid", "mslangid", "sname", "dname", "charset", "defaultfont", "helppage", "helppage_drv",
                        "enableHelp", "enableWizard", "appendstringid", "langNameNative", "fsDateFormat",
                        "checksum", "minfontsize", "actLangAbbrev"};
  struct Want {
    const char* file;
    int32_t baseid;
    const char* abbrev;
  } wants[] = {{"en.lif", 1000, "en"}, {"ge.lif", 3000, "ge"}, {"ja.lif", 7000, "ja"}};
  for (const Want& w : wants) {
    std::string path = kSourceDir + "/data/lif/" + w.file;
    ASSERT_TRUE(fs::exists(path)) << path;
    TWideMemIniFile file(path);
    for (const char* key : keys)
      EXPECT_FALSE(file.ReadString(u"languageinfo", Utf8ToUtf16(key), u"").empty()) << w.file << ": " << key;
    TLanguageInfo info = ReadLanguageInfo(file);
    EXPECT_EQ(info.baseid, w.baseid) << w.file;
    EXPECT_EQ(info.actLangAbbrev, w.abbrev) << w.file;
    // Every entry of [content] lies below appendstringid, so it is loaded;
    // each translation asks for the placeholders of its English text.
    for (const std::u16string& key : file.ReadSection(u"content")) {
      ASSERT_GE(key.size(), 2u) << w.file;
      const int id = std::stoi(Utf16ToUtf8(key.substr(1)));
      EXPECT_LT(id, info.appendstringid) << w.file << ": " << Utf16ToUtf8(key);
      if (key[0] != u's') continue;
      const std::u16string english = file.ReadString(u"content", key, u"");
      const std::u16string translated = file.ReadString(u"content", u"d" + key.substr(1), u"");
      EXPECT_TRUE(SamePlaceholders(english, translated)) << w.file << ": " << Utf16ToUtf8(key);
    }
  }
}

// Where the English text in the code is kept as the key it has always been,
// the English language file gives the wording the user reads.
TEST(LanguageFiles, EnglishFileMendsTheWordingOfKeptKeys) {
  struct Case {
    const char* key;
    const char* shown;
  } cases[] = {
      {"WARNING: Selected files/folders will be irrecoverable erased. Do you wish to continue?",
       "WARNING: The selected files/folders will be erased irrecoverably. Do you wish to continue?"},
  };
  TTranslation tr;
  ASSERT_TRUE(tr.ReadLanguageInfos(kSourceDir + "/data/lif"));
  ASSERT_TRUE(tr.SwitchToLanguage(1000));
  for (const Case& c : cases) EXPECT_EQ(Utf16ToUtf8(tr.TranslateString(c.key)), c.shown);
}

}  // namespace
