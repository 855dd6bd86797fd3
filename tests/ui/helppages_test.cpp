// The help pages of the program folder: for every language file, the pages
// its `helppage` and `helppage_drv` name exist under "help", with the named
// anchor, in the language's own language, and every link between the pages
// leads to a page and anchor that exist.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "core/help.h"
#include "core/translate.h"
#include "core/winifile.h"

namespace {

namespace fs = std::filesystem;

const std::string kApp = TEST_APP_DIR;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool HasAnchor(const std::string& page, const std::string& anchor) {
  return page.find("id=\"" + anchor + "\"") != std::string::npos;
}

struct HelpCase {
  const char* lif;
  const char* htmlLang;
};

void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.lif; }

class HelpPages : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpPages, LanguageFileNamesPagesThatExist) {
  TWideMemIniFile file(kApp + "/lif/" + GetParam().lif);
  const TLanguageInfo info = ReadLanguageInfo(file);
  for (const std::string& page : {info.helppage, info.helppage_drv}) {
    const size_t hash = page.find('#');
    const fs::path path = fs::path(kApp) / "help" / page.substr(0, hash);
    ASSERT_TRUE(fs::is_regular_file(path)) << page;
    const std::string html = ReadText(path);
    EXPECT_NE(html.find(std::string("<html lang=\"") + GetParam().htmlLang + "\""), std::string::npos) << page;
    if (hash != std::string::npos) {
      EXPECT_TRUE(HasAnchor(html, page.substr(hash + 1))) << page;
    }
    // The address the help command opens names that file.
    EXPECT_NE(HelpPageAddress(page).find("help/" + page), std::string::npos);
  }
}

TEST_P(HelpPages, LinksLeadToPagesAndAnchorsThatExist) {
  TWideMemIniFile file(kApp + "/lif/" + GetParam().lif);
  const fs::path folder = (fs::path(kApp) / "help" / ReadLanguageInfo(file).helppage).parent_path();
  static const std::regex link(R"re(href="([^"]*)")re");
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string html = ReadText(entry.path());
    for (std::sregex_iterator it(html.begin(), html.end(), link), end; it != end; ++it) {
      const std::string target = (*it)[1].str();
      const size_t hash = target.find('#');
      const std::string name = target.substr(0, hash);
      const fs::path page = name.empty() ? entry.path() : folder / name;
      ASSERT_TRUE(fs::is_regular_file(page)) << entry.path() << ": " << target;
      if (hash != std::string::npos) {
        EXPECT_TRUE(HasAnchor(ReadText(page), target.substr(hash + 1))) << entry.path() << ": " << target;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, HelpPages,
                         ::testing::Values(HelpCase{"en.lif", "en"}, HelpCase{"ge.lif", "de"},
                                           HelpCase{"ja.lif", "ja"}),
                         [](const ::testing::TestParamInfo<HelpCase>& info) {
                           return std::string(info.param.htmlLang);
                         });

}  // namespace
