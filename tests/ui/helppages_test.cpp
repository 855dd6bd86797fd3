// The help pages of the program folder: for every language file, the pages
// its `helppage` and `helppage_drv` name exist under "help", with the named
// anchor, in the language's own language, and every link between the pages
// leads to a page and anchor that exist; the main window's "Help topics"
// and the drive dialog's Help hand the current language's page to the
// browser command as one argument.
#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <chrono>
#include <filesystem>
#include <thread>
#include <regex>
#include <sstream>
#include <string>

#include "core/help.h"
#include "core/translate.h"
#include "core/winifile.h"
#include "tests/support/fakebranding.h"
#include "tests/support/fakemainform.h"
#include "tests/support/testsupport.h"
#include "tests/ui/mainformenv.h"
#include "ui/drivedialog.h"

namespace {

namespace fs = std::filesystem;

const std::string kApp = TEST_APP_DIR;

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
    const std::string html = testsupport::ReadFileText(path.string());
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
    const std::string html = testsupport::ReadFileText(entry.path().string());
    for (std::sregex_iterator it(html.begin(), html.end(), link), end; it != end; ++it) {
      const std::string target = (*it)[1].str();
      const size_t hash = target.find('#');
      const std::string name = target.substr(0, hash);
      const fs::path page = name.empty() ? entry.path() : folder / name;
      ASSERT_TRUE(fs::is_regular_file(page)) << entry.path() << ": " << target;
      if (hash != std::string::npos) {
        EXPECT_TRUE(HasAnchor(testsupport::ReadFileText(page.string()), target.substr(hash + 1)))
            << entry.path() << ": " << target;
      }
    }
  }
}

// A browser command that writes its arguments, one a line, into a file.
class RecordingBrowser {
 public:
  RecordingBrowser() {
    testsupport::WriteFileText(script_,
                               "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.args\"\n");
    fs::permissions(script_, fs::perms::owner_all);
  }
  std::string Command() const { return script_ + " %s"; }
  // The arguments of the last start; empty when none came within 10 s.
  std::vector<std::string> Arguments() const {
    const std::string file = script_ + ".args";
    for (int i = 0; i < 1000 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> args;
    std::istringstream in(testsupport::ReadFileText(file));
    for (std::string line; std::getline(in, line);) args.push_back(line);
    return args;
  }

 private:
  testsupport::TempDir dir_;
  std::string script_ = dir_.File("browser");
};

// The tail of a help address (after the program folder).
std::string HelpTail(const std::string& address) {
  const size_t at = address.rfind("/help/");
  return at == std::string::npos ? address : address.substr(at + 1);
}

TEST(HelpCommands, OpenTheCurrentLanguagesPages) {
  RecordingBrowser mainBrowser, driveBrowser;
  mainformtest::MainFormEnv env({{"browsercmd", mainBrowser.Command()}});
  ASSERT_TRUE(env.translation.ReadLanguageInfos(kApp + "/lif"));
  ASSERT_TRUE(env.translation.SwitchToLanguage(3000));
  env.Make();
  env.Item("MenuHelpTopic")->trigger();
  const std::vector<std::string> args = mainBrowser.Arguments();
  ASSERT_EQ(args.size(), 1u);
  EXPECT_EQ(args[0].rfind("file://", 0), 0u) << args[0];
  EXPECT_EQ(HelpTail(args[0]), "help/german/recovery.htm");

  testsupport::FakeBranding branding("[main]\n");
  branding.browsercmd = driveBrowser.Command();
  branding.helpsystem = true;
  TDriveDlg dialog(nullptr, &branding);
  QPushButton* help = dialog.findChild<QPushButton*>(QStringLiteral("ButtonHelp"));
  ASSERT_NE(help, nullptr);
  help->click();
  const std::vector<std::string> driveArgs = driveBrowser.Arguments();
  ASSERT_EQ(driveArgs.size(), 1u);
  EXPECT_EQ(HelpTail(driveArgs[0]), "help/german/userguide.htm#start");
}

INSTANTIATE_TEST_SUITE_P(Languages, HelpPages,
                         ::testing::Values(HelpCase{"en.lif", "en"}, HelpCase{"ge.lif", "de"},
                                           HelpCase{"ja.lif", "ja"}),
                         [](const ::testing::TestParamInfo<HelpCase>& info) {
                           return std::string(info.param.htmlLang);
                         });

}  // namespace
