#include "core/help.h"

#include "core/cmdline.h"
#include "core/debugbox.h"
#include "core/execute.h"
#include "core/msgbox.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "platform/progpath.h"

namespace {

// Percent-encodes everything of a path but unreserved characters and "/".
std::string EncodePath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.' || c == '~' || c == '/';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> BrowserCommandArgs(const std::string& browserCmd, const std::string& address) {
  std::vector<std::string> args = SplitCommandLine(browserCmd);
  for (std::string& a : args) a = ReplaceAll(a, "%s", address);
  return args;
}

int LaunchBrowserCommand(const std::string& browserCmd, const std::string& address, const std::string& caller) {
  // The command as text, for the log and the message only.
  const std::string command = ReplaceAll(browserCmd, "%s", address);
  DebugOutputTimed(caller + ": executing " + command, 2);
  std::vector<std::string> args = BrowserCommandArgs(browserCmd, address);
  std::u16string program;
  std::vector<std::u16string> params;
  if (!args.empty()) {
    program = Utf8ToUtf16(args[0]);
    for (size_t i = 1; i < args.size(); ++i) params.push_back(Utf8ToUtf16(args[i]));
  }
  int result = ExecuteFileArgsW(program, params, u"", SW_SHOWMAXIMIZED);
  if (result <= 32) {
    ShowMessageBox(Utf8ToUtf16("Cannot launch: " + command), u"Error", MsgKind::Error, mbOK);
    DebugOutputTimed(StrFormat("Error %d executing %s", result, command.c_str()), 2);
  }
  return result;
}

std::string HelpPageAddress(const std::string& page) { return "file://" + EncodePath(ProgramFolder()) + "help/" + page; }

void OpenHelp(const std::string& page, const std::string& browserCmd) {
  LaunchBrowserCommand(browserCmd, HelpPageAddress(page), "Help.OpenHelp");
}
