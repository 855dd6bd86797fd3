/*
 * Tests how command lines are split and how variables in them are replaced, mostly with tables of
 * input and wanted text. The splitting tables run through both the byte and the UTF-16 functions,
 * which must agree. Tests that depend on the environment set it for their own duration and use a
 * home folder made for the purpose.
 */
#include "core/cmdline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/textconv.h"
#include "platform/progpath.h"
#include "tests/support/scopedenv.h"
#include "tests/support/testsupport.h"

namespace {

// The first blank outside quotation marks ends the program and is the only one dropped, so
// "firefox  two  blanks" leaves " two  blanks". Quotation marks stay in the program, and an
// unclosed one takes in the rest of the line.
TEST(CmdLineSplit, ProgramAndParams) {
  struct Case {
    const char* cmd;
    const char* program;
    const char* params;
  } cases[] = {
      {"\"/opt/my browser/run\" --new-window x", "\"/opt/my browser/run\"", "--new-window x"},
      {"firefox", "firefox", ""},
      {"firefox  two  blanks", "firefox", " two  blanks"},
      {"a\"b c\"d e", "a\"b c\"d", "e"},
      {"", "", ""},
      {" lead", "", "lead"},
      {"\"unclosed quote here", "\"unclosed quote here", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractCmdLineProgram(c.cmd), c.program) << c.cmd;
    EXPECT_EQ(ExtractCmdLineParams(c.cmd), c.params) << c.cmd;
    EXPECT_EQ(Utf16ToUtf8(ExtractCmdLineProgramW(Utf8ToUtf16(c.cmd))), c.program) << c.cmd;
    EXPECT_EQ(Utf16ToUtf8(ExtractCmdLineParamsW(Utf8ToUtf16(c.cmd))), c.params) << c.cmd;
  }
}

// Unlike the split above, this one removes the quotation marks and treats a run of blanks as one
// separator. A quoted part joins the text around it, and a pair with nothing inside still makes an
// empty argument.
TEST(CmdLineSplit, ArgumentList) {
  struct Case {
    const char* cmd;
    std::vector<std::string> args;
  } cases[] = {
      {"\"/opt/my browser/run\"  -x \"%s\"", {"/opt/my browser/run", "-x", "%s"}},
      {"prog \"\" end", {"prog", "", "end"}},
      {"a\"b c\"d", {"ab cd"}},
      {"   ", {}},
      {"-lang en -mailbox \"/tmp/in box.dbx\"", {"-lang", "en", "-mailbox", "/tmp/in box.dbx"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.cmd), c.args) << c.cmd;
    std::vector<std::u16string> wide;
    for (const auto& a : c.args) wide.push_back(Utf8ToUtf16(a));
    EXPECT_EQ(SplitCommandLineW(Utf8ToUtf16(c.cmd)), wide) << c.cmd;
  }
}

TEST(ReplaceEnvVariables, Table) {
  // A null value takes RT_UNSET out of the environment, so that it stands for a variable nobody
  // has set; it is replaced by nothing.
  testsupport::ScopedEnv one("RT_ONE", "1"), pct("RT_PCT", "%RT_ONE%"), unset("RT_UNSET", nullptr);
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"%RT_ONE%/x/%RT_ONE%", "1/x/1"},
      {"a%RT_UNSET%b", "ab"},
      {"%RT_PCT%", "%RT_ONE%"},  // values are not expanded again
      {"50% done", "50% done"},
      {"%RT_ONE%%RT_ONE%", "11"},
      {"x%%y", "xy"},
      {"no vars", "no vars"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceEnvVariables(c.in), c.out) << c.in;
}

TEST(ReplaceCmdLineVariables, Placeholders) {
  testsupport::TempDir home;
  std::filesystem::create_directories(home.File(".config"));
  // The folder names differ from the usual English ones, so a result that contains them must have
  // come from this file. The slash after Dokumente checks that a trailing one is dropped.
  testsupport::WriteFileText(home.File(".config/user-dirs.dirs"),
                             "# written by a test\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                             "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente/\"\n");
  testsupport::ScopedEnv h("HOME", home.Path()), c("XDG_CONFIG_HOME", home.File(".config")),
      s("SUDO_USER", nullptr);
  std::string app = ProgramFolder();
  // ProgramFolder ends in a slash but %apppath% does not, so that "%apppath%/lang" has just one.
  app.pop_back();
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"%apppath%/lang", app + "/lang"},
      {"%homedir%/reg.ini", home.Path() + "/Dokumente/reg.ini"},
      {"%desktopdir%", home.Path() + "/Schreibtisch"},
      {"-lang %langcode%", "-lang %langcode%"},  // no translation object: stays
      {"%HOMEDIR%", "%HOMEDIR%"},               // case-sensitive
      {"%apppath%%apppath%", app + app},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceCmdLineVariables(c.in), c.out) << c.in;
  // The program's drive is a mount point: a prefix of the program folder.
  std::string drive = ReplaceCmdLineVariables("%appdrive%");
  EXPECT_EQ(app.rfind(drive, 0), 0u) << drive;
  // For a program on the root volume only an empty text can pass, because the result may not end
  // in a slash.
  EXPECT_TRUE(drive.empty() || drive.back() != '/');
}

}  // namespace
