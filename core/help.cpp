/*
 * Builds a file address for a help page, puts it into the configured browser command and starts
 * that command. LaunchBrowserCommand reports the start's result to its caller, while OpenHelp also
 * watches how the opener ends. A failure known when SpawnProgram returns is shown directly; a
 * later one goes through the delivery function, which must have been set before OpenHelp is
 * called, since the request takes a copy then.
 */
#include "core/help.h"

#include <chrono>

#include "core/cmdline.h"
#include "core/debugbox.h"
#include "core/execute.h"
#include "core/msgbox.h"
#include "core/placeholders.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "platform/launcher.h"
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
      // The high half of the byte comes first, so a blank (0x20) becomes "%20".
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> BrowserCommandArgs(const std::string& browserCmd, const std::string& address) {
  // Splitting comes before replacing, so an address with blanks or quotes stays within its
  // argument.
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
  // An empty command leaves program empty, and the start is still attempted, so its result decides
  // what is reported.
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

// No separator is added before "help/", so the program folder has to end in "/". The page is not
// encoded, which lets a "#" part reach the browser as an anchor.
std::string HelpPageAddress(const std::string& page) { return "file://" + EncodePath(ProgramFolder()) + "help/" + page; }

namespace {

// Keeps the one delivery function in a local static, which is built on first use and so does not
// depend on the order in which globals are initialised.
TUiThreadDelivery& HelpFailureDelivery() {
  static TUiThreadDelivery deliver;
  return deliver;
}

// The error box of an opener that could not show the help; nothing for a
// start that worked.
void ReportHelpFailure(int error, int exitCode, const std::string& program, const std::string& address,
                       const std::string& command) {
  std::u16string text;
  if (error != 0) {
    // A start error means no process ran, so it is tested before the exit code.
    text = FillPlaceholders(Translate("Cannot show the help: the program \"%s\" is not installed."),
                            {Utf8ToUtf16(program)});
  } else if (exitCode != 0 && exitCode != kStillRunning) {
    // An opener still running has not failed, so only a real non-zero exit code gets this message.
    text = FillPlaceholders(Translate("Cannot show the help: \"%s\" found no program to open %s. Install a web "
                                      "browser."),
                            {Utf8ToUtf16(program), Utf8ToUtf16(address)});
  } else {
    return;
  }
  DebugOutputTimed(StrFormat("Error %d executing %s", error != 0 ? error : exitCode, command.c_str()), 2);
  ShowMessageBox(text, Translate("Help"), MsgKind::Error, mbOK);
}

}  // namespace

void SetHelpFailureDelivery(TUiThreadDelivery deliver) { HelpFailureDelivery() = std::move(deliver); }

void OpenHelp(const std::string& page, const std::string& browserCmd) {
  const std::string address = HelpPageAddress(page);
  const std::string command = ReplaceAll(browserCmd, "%s", address);
  DebugOutputTimed("Help.OpenHelp: executing " + command, 2);
  SpawnRequest request;
  request.argv = BrowserCommandArgs(browserCmd, address);
  request.show = ShowHint::Maximized;
  request.settleMs = kHelpOpenerSettleMs;
  // An empty command has no argv[0], so the name is left empty instead of reading past the list.
  const std::string program = request.argv.empty() ? std::string() : request.argv[0];
  if (const TUiThreadDelivery deliver = HelpFailureDelivery()) {
    const auto started = std::chrono::steady_clock::now();
    // Everything is captured by value, because this runs after OpenHelp has returned and its
    // locals are gone.
    request.onLateEnd = [deliver, started, program, address, command](int exitCode) {
      // Exit code 1 after 5 seconds is reported; the same code after 40 seconds is not, as the
      // limit is 30000 ms from the start.
      if (exitCode == 0 || std::chrono::steady_clock::now() - started > std::chrono::milliseconds(kHelpOpenerWatchMs))
        return;
      // The box is opened inside the delivered function, so it appears on the windows' thread
      // whichever thread noticed the end.
      deliver([exitCode, program, address, command] { ReportHelpFailure(0, exitCode, program, address, command); });
    };
  }
  SpawnResult result;
  const int error = SpawnProgram(request, &result);
  // After a start error the result's exit code is not used; 0 is passed in its place.
  ReportHelpFailure(error, error != 0 ? 0 : result.exitCode, program, address, command);
}
