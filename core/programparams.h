// The command line of `recovery`: the switches for the log and the
// translation test, read from the first parameter to the last, and the usage
// text that "/?" shows.
#pragma once

#include <string>
#include <vector>

// What the switches do. The program's implementation acts on its log and
// translation object; tests record the calls.
class IProgramParamActions {
 public:
  virtual ~IProgramParamActions() = default;
  // "/?" as the first parameter.
  virtual void ShowUsage() = 0;
  // "DEBUGLEVEL" and a level name.
  virtual void SetLogLevel(int level) = 0;
  // "DEBUGBOX".
  virtual void ShowLogWindow() = 0;
  // "DEBUGFILE" and a name (upper case).
  virtual void OpenLogFile(const std::string& name) = 0;
  // "TIMESTAMP".
  virtual void SetLogTimeStamp() = 0;
  // "TRANSLTEST".
  virtual void SetTranslationTest() = 0;
};

// The usage text of "/?".
extern const char kProgramUsageText[];

// Works through params (without the program name) in order. "/?" counts
// only as the first parameter and compares as given; everything else is
// upper-cased first. For each parameter: when the one before it was
// "DEBUGLEVEL", it is matched against "OFF", "LOW", "MEDIUM", "HIGH" and
// "DISABLE" (0, 1, 2, 3, 10); when the one before it was "DEBUGFILE", it is
// opened as the log file; then it is tested as a switch of its own. Other
// parameters are ignored.
void ProcessProgramParams(const std::vector<std::string>& params, IProgramParamActions& actions);

// The program's actions: the usage box (empty caption, OK), the log level,
// window, file and time stamps of DebugBox, and the translation object's
// test switch. Missing objects are skipped.
class TProgramParamActions : public IProgramParamActions {
 public:
  void ShowUsage() override;
  void SetLogLevel(int level) override;
  void ShowLogWindow() override;
  void OpenLogFile(const std::string& name) override;
  void SetLogTimeStamp() override;
  void SetTranslationTest() override;
};
