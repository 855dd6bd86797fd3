#include "oem/oemupdate.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/debugbox.h"
#include "core/execute.h"
#include "core/oemkeys.h"
#include "core/strformat.h"
#include "core/textconv.h"

namespace {

// The program that opens an address: the desktop opener.
constexpr const char* kDesktopOpener = "xdg-open";

struct UpdateCommand {
  std::vector<std::string> argv;  // program first; empty when there is none
  std::string programForLog;
  std::string paramsForLog;
};

UpdateCommand BuildCommand(const std::string& url) {
  UpdateCommand cmd;
  if (AsciiUpper(url).find("HTTP") != std::string::npos) {
    // The address as it is, as the opener's one argument.
    cmd.argv = {kDesktopOpener, url};
    cmd.programForLog = url;
    return cmd;
  }
  // Split first, then replace inside each part: a placeholder's value (a
  // folder with blanks, say) stays one argument.
  for (const std::string& part : SplitCommandLine(url)) cmd.argv.push_back(ReplaceCmdLineVariables(part));
  cmd.programForLog = ReplaceCmdLineVariables(ExtractCmdLineProgram(url));
  cmd.paramsForLog = ReplaceCmdLineVariables(ExtractCmdLineParams(url));
  return cmd;
}

int32_t RunShown(const UpdateCommand& cmd) {
  std::string program = cmd.argv.empty() ? std::string() : cmd.argv[0];
  std::vector<std::string> args;
  if (!cmd.argv.empty()) args.assign(cmd.argv.begin() + 1, cmd.argv.end());
  int result = ExecuteFileArgs(program, args, "", SW_SHOWMAXIMIZED);
  if (result <= 32) {
    DebugOutputTimed(StrFormat("TOemLib.RunUpdate: Error launching %s param=%s", cmd.programForLog.c_str(),
                               cmd.paramsForLog.c_str()),
                     1);
    return 0;
  }
  return result;
}

int32_t RunHidden(const UpdateCommand& cmd) {
  if (!RunProcessArgs(cmd.argv, SW_HIDE, true)) {
    int err = errno;
    DebugOutputTimed(StrFormat("TOemLib.RunUpdate: error in runprocess: %d, %s", err, std::strerror(err)), 1);
    return 0;
  }
  return 33;
}

}  // namespace

int32_t RunUpdateCommand(TOEMIniabstract& ini) {
  std::string url = ReadOEMKey(ini, oemkeys::updateurl);
  bool hidden = ReadOEMKey(ini, oemkeys::runUpdateURLAsHiddenProcess);
  UpdateCommand cmd = BuildCommand(url);
  return hidden ? RunHidden(cmd) : RunShown(cmd);
}
