/*
 * Checks the command line switches in two halves. The table feeds parameter lists to
 * ProcessProgramParams with a recorder in place of the real actions and compares what was called,
 * in which order and with which values. The other tests call the real actions directly and look at
 * the log, the translation and the message box, which they reach through global pointers. Those
 * globals are set and cleared around each test.
 */
#include "core/programparams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "core/debugbox.h"
#include "core/translate.h"
#include "tests/support/fakemsgbox.h"
#include "tests/support/testsupport.h"

namespace {

// Turns each call into a word and joins the words with ";", so a single string comparison checks
// the calls, their order, their arguments and that nothing extra happened.
class RecordingActions : public IProgramParamActions {
 public:
  void ShowUsage() override { Add("usage"); }
  void SetLogLevel(int level) override { Add("level" + std::to_string(level)); }
  void ShowLogWindow() override { Add("box"); }
  void OpenLogFile(const std::string& name) override { Add("file:" + name); }
  void SetLogTimeStamp() override { Add("timestamp"); }
  void SetTranslationTest() override { Add("transltest"); }
  std::string log;

 private:
  void Add(const std::string& s) { log += (log.empty() ? "" : ";") + s; }
};

struct ParamCase {
  std::vector<std::string> params;
  const char* actions;
};

// GoogleTest finds this function by its name and the argument type and uses it to show the
// parameters of a failed case in place of raw bytes.
void PrintTo(const ParamCase& c, std::ostream* os) {
  *os << '{';
  for (size_t i = 0; i < c.params.size(); ++i) *os << (i ? ", \"" : "\"") << c.params[i] << '"';
  *os << '}';
}

// The parameters joined by underscores, the signs in them spelled out, since
// "/?", "/?x" and "-debugbox" differ only in them; "None" without parameters.
std::string ParamCaseName(const ::testing::TestParamInfo<ParamCase>& info) {
  std::string name;
  for (const std::string& param : info.param.params) {
    if (!name.empty()) name += '_';
    for (char ch : param) {
      // Test names may hold only letters, digits and underscores and must differ from each other.
      // "/?x" becomes SlashQuestionx.
      switch (ch) {
        case '/': name += "Slash"; break;
        case '?': name += "Question"; break;
        case '-': name += "Minus"; break;
        case '.': name += "Dot"; break;
        default: name += ch;
      }
    }
  }
  // The case without parameters would otherwise have an empty name, which GoogleTest does not
  // accept.
  return name.empty() ? "None" : name;
}

class ProgramParamsTable : public ::testing::TestWithParam<ParamCase> {};

TEST_P(ProgramParamsTable, ActionsInOrder) {
  RecordingActions actions;
  ProcessProgramParams(GetParam().params, actions);
  EXPECT_EQ(actions.log, GetParam().actions);
}

// Each parameter is looked at in turn, even one just used as a value. For DEBUGLEVEL DEBUGFILE x,
// DEBUGFILE is no level name and sets nothing; then, as a switch itself, it takes x and gives
// "file:X"; x alone is no switch.
INSTANTIATE_TEST_SUITE_P(
    Switches, ProgramParamsTable,
    ::testing::Values(
        ParamCase{{}, ""},
        // "/?" only as the first parameter; then processed (and ignored) like any other.
        ParamCase{{"/?"}, "usage"}, ParamCase{{"/?", "debugbox"}, "usage;box"}, ParamCase{{"debugbox", "/?"}, "box"},
        ParamCase{{"/?x"}, ""},
        // Every switch in any case.
        ParamCase{{"DEBUGBOX"}, "box"}, ParamCase{{"DebugBox"}, "box"}, ParamCase{{"timestamp"}, "timestamp"},
        ParamCase{{"TranslTest"}, "transltest"}, ParamCase{{"-debugbox"}, ""}, ParamCase{{"DEBUGBOXX"}, ""},
        // Level names, any case; an unknown name changes nothing.
        ParamCase{{"debuglevel", "off"}, "level0"}, ParamCase{{"DEBUGLEVEL", "Low"}, "level1"},
        ParamCase{{"DEBUGLEVEL", "MEDIUM"}, "level2"}, ParamCase{{"DEBUGLEVEL", "high"}, "level3"},
        ParamCase{{"DEBUGLEVEL", "DISABLE"}, "level10"}, ParamCase{{"DEBUGLEVEL", "5"}, ""},
        ParamCase{{"HIGH"}, ""},
        // The file name is taken in upper case.
        ParamCase{{"debugfile", "my.log"}, "file:MY.LOG"},
        // The value after DEBUGLEVEL or DEBUGFILE is also a switch of its own.
        ParamCase{{"DEBUGFILE", "DEBUGBOX"}, "file:DEBUGBOX;box"}, ParamCase{{"DEBUGLEVEL", "debugbox"}, "box"},
        ParamCase{{"DEBUGLEVEL", "DEBUGFILE", "x"}, "file:X"},
        ParamCase{{"DEBUGFILE", "DEBUGLEVEL", "low"}, "file:DEBUGLEVEL;level1"},
        // DEBUGLEVEL or DEBUGFILE as the last parameter has no effect.
        ParamCase{{"DEBUGLEVEL"}, ""}, ParamCase{{"DEBUGFILE"}, ""},
        ParamCase{{"DEBUGBOX", "DEBUGLEVEL", "LOW", "DEBUGLEVEL"}, "box;level1"},
        ParamCase{{"DEBUGLEVEL", "OFF", "DEBUGLEVEL", "HIGH", "TIMESTAMP"}, "level0;level3;timestamp"}),
    ParamCaseName);

// Points the globals at its own log and translation. The destructor body runs before the members
// are destroyed, so the globals are null by the time box and translation go away.
class ProgramParamActionsTest : public ::testing::Test {
 protected:
  ProgramParamActionsTest() {
    DebugBox = &box;
    Translation = &translation;
  }
  ~ProgramParamActionsTest() override {
    DebugBox = nullptr;
    Translation = nullptr;
    // SwitchesReachLogAndTranslation sets the level to 10; without this the value would carry over
    // into later tests in the same process.
    DebugLevel = 3;
  }
  TDebugBox box;
  TTranslation translation;
  testsupport::RecordingMessageBox boxes;
  testsupport::TempDir dir;
  TProgramParamActions actions;
};

TEST_F(ProgramParamActionsTest, UsageBoxHasEmptyCaption) {
  actions.ShowUsage();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, kProgramUsageText);
  EXPECT_EQ(boxes.boxes[0].caption, "");
}

TEST_F(ProgramParamActionsTest, SwitchesReachLogAndTranslation) {
  actions.SetLogLevel(10);
  actions.ShowLogWindow();
  actions.SetLogTimeStamp();
  actions.SetTranslationTest();
  // The action uses the name as it gets it. Turning it into upper case belongs to
  // ProcessProgramParams, so a path with lower-case folders still works here.
  actions.OpenLogFile(dir.File("LOG.TXT"));
  EXPECT_EQ(DebugLevel, 10);
  EXPECT_TRUE(box.Visible());
  EXPECT_TRUE(box.TimeStamp());
  EXPECT_TRUE(translation.TestMode());
  EXPECT_EQ(box.FileName(), dir.File("LOG.TXT"));
}

// Uses plain TEST, because the fixture above would set both globals. Each action has to cope with
// a null pointer and return without effect.
TEST(ProgramParamActions, MissingObjectsAreSkipped) {
  testsupport::TempDir dir;
  DebugBox = nullptr;
  Translation = nullptr;
  TProgramParamActions actions;
  actions.ShowLogWindow();
  actions.OpenLogFile(dir.File("LOG.TXT"));
  actions.SetLogTimeStamp();
  actions.SetTranslationTest();
  // Nothing is made in their place: no log, no translation, no log file.
  EXPECT_EQ(DebugBox, nullptr);
  EXPECT_EQ(Translation, nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir.File("LOG.TXT")));
}

}  // namespace
