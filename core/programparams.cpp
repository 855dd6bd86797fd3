/*
 * Walks the command line once and turns recognized words into calls on IProgramParamActions.
 * TProgramParamActions carries them out on the global log level, the debug box and the
 * translation. An option's value is the parameter after it, so the loop remembers the previous
 * word instead of looking ahead.
 */
#include "core/programparams.h"

#include <optional>
#include <string_view>

#include "core/debugbox.h"
#include "core/msgbox.h"
#include "core/textconv.h"
#include "core/translate.h"

const char kProgramUsageText[] =
    "Usage:    RECOVERY.EXE [option1] [option2] ... [option n]\r\n"
    "Example:  RECOVERY DEBUGBOX\r\n\n"
    "DEBUGLEVEL [level]\t\tSet debug level: OFF (show everything), LOW, MEDIUM,\r\n"
    "HIGH (show only high level msgs), DISABLE (show nothing)\r\n"
    "DEBUGBOX\t\tShow debug box\r\n"
    "DEBUGFILE [filename]\t\tSet debugfile directory and filename\r\n"
    "TIMESTAMP\t\tUse timestamps for messages in debug box/file\r\n"
    "Command line options";

namespace {

std::optional<int> LevelOf(std::string_view name) {
  struct Level {
    const char* name;
    int level;
  };
  // Names are stored in upper case because the caller converts the parameter before the lookup.
  static constexpr Level kLevels[] = {{"OFF", 0}, {"LOW", 1}, {"MEDIUM", 2}, {"HIGH", 3}, {"DISABLE", 10}};
  for (const Level& l : kLevels)
    if (name == l.name) return l.level;
  return std::nullopt;
}

}  // namespace

void ProcessProgramParams(const std::vector<std::string>& params, IProgramParamActions& actions) {
  std::string previous;
  for (size_t i = 0; i < params.size(); ++i) {
    // "/?" asks for the usage text only as the first parameter; the remaining parameters are still
    // processed.
    if (i == 0 && params[i] == "/?") actions.ShowUsage();
    const std::string param = AsciiUpper(params[i]);
    // For "DEBUGLEVEL HIGH" the second round sees DEBUGLEVEL as previous and sets level 3. An
    // unknown level name leaves the current level unchanged.
    if (previous == "DEBUGLEVEL") {
      if (std::optional<int> level = LevelOf(param)) actions.SetLogLevel(*level);
    }
    if (previous == "DEBUGFILE") actions.OpenLogFile(param);
    // An option's value is also tested as a keyword, so "DEBUGFILE TIMESTAMP" both names the log
    // file and turns time stamps on.
    if (param == "DEBUGBOX")
      actions.ShowLogWindow();
    else if (param == "TIMESTAMP")
      actions.SetLogTimeStamp();
    else if (param == "TRANSLTEST")
      actions.SetTranslationTest();
    previous = param;
  }
}

void TProgramParamActions::ShowUsage() {
  ShowMessageBox(Utf8ToUtf16(kProgramUsageText), u"", MsgKind::Information, mbOK);
}

void TProgramParamActions::SetLogLevel(int level) { DebugLevel = level; }

void TProgramParamActions::ShowLogWindow() {
  // The debug box must exist before the parameters are processed, otherwise the request is dropped
  // without a message; the same holds for the log file and time stamps.
  if (DebugBox) DebugBox->SetVisible(true);
}

void TProgramParamActions::OpenLogFile(const std::string& name) {
  if (DebugBox) DebugBox->CreateDebugFile(name);
}

void TProgramParamActions::SetLogTimeStamp() {
  if (DebugBox) DebugBox->SetTimeStamp(true);
}

void TProgramParamActions::SetTranslationTest() {
  if (Translation) Translation->SetTestMode(true);
}
