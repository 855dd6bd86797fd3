// Opening help pages and web addresses with the browser command of the
// branding settings (`browsercmd`). The branding settings object is not the
// caller's concern here: callers pass the command text they read from it.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The browser command as an argument list: split at blanks outside double
// quotes first, then every "%s" inside each argument replaced by the
// address. Nothing else in the command is interpreted (no other %
// sequences), so the address can never add or split arguments.
std::vector<std::string> BrowserCommandArgs(const std::string& browserCmd, const std::string& address);

// Runs the browser command for the address. Logs "<caller>: executing
// <command>" (timed, level 2). When it cannot be started shows "Cannot
// launch: <command>" in an error box (untranslated) and logs "Error <n>
// executing <command>" (timed, level 2). Returns the ExecuteFileW result
// (above 32 on success).
int LaunchBrowserCommand(const std::string& browserCmd, const std::string& address, const std::string& caller);

// The address of a page in the program folder's help folder:
// "file://" + program folder (percent-encoded) + "help/" + page.
std::string HelpPageAddress(const std::string& page);

// How long OpenHelp waits for the browser command to end before it returns:
// an opener such as xdg-open that finds no browser ends with an error after
// it has tried every browser it knows, which takes a second or more.
constexpr int kHelpOpenerSettleMs = 2000;
// An opener that ends with an error later than that, but within this time
// of its start, still could not show the help; one that runs longer has
// shown it (a browser that ends later is none of the help's business).
constexpr int kHelpOpenerWatchMs = 30000;

// Runs a function on the thread of the windows, as late as it likes. The GUI
// sets one at start-up (see SetHelpFailureDelivery).
using TUiThreadDelivery = std::function<void(std::function<void()>)>;
// Where OpenHelp sends the error box of an opener that failed after
// kHelpOpenerSettleMs. Without one (tools, tests that set none) only the
// failures within kHelpOpenerSettleMs are shown.
void SetHelpFailureDelivery(TUiThreadDelivery deliver);

// Opens the help page with the browser command (logged as "Help.OpenHelp").
// When the command's program is missing, or it ends with an error within
// kHelpOpenerWatchMs, an error box says so and names the program: at once
// within kHelpOpenerSettleMs, else through the failure delivery. Every way
// to the help (menu, F1, tool-bar button, dialogs' Help) comes here.
void OpenHelp(const std::string& page, const std::string& browserCmd);
