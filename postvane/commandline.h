// The command line of postvane: which switches it knows and what each one
// does to the windows. The windows are reached through StartupSurface, so
// the rules run (and are tested) without a display.
#pragma once

#include <string>
#include <vector>

#include "postvane/stores/xtractorfactory.h"

// What the command line acts on: the main window, the client chooser and the
// application.
class StartupSurface {
 public:
  virtual ~StartupSurface() = default;
  // Shows the usage text in a message box and waits until it is closed.
  virtual void ShowUsage() = 0;
  // The main window's language.
  virtual void SetLanguage(const std::string& language) = 0;
  // Leaves fixed disks out of the chooser's drive box.
  virtual void ShowRemovableOnly() = 0;
  // Appends path to the main window's store list (which logs a warning when
  // path names no existing file).
  virtual void AddMailFile(const std::string& path) = 0;
  // Opens the store list in the main window with the reader of type: sets
  // the client type and startedWithMailbox, shows the main window and fills
  // its folder tree.
  virtual void OpenStores(MailClientType type) = 0;
  // Shows the chooser with its folder list at folder and its drive box and
  // folder list disabled, so that only a client can be picked.
  virtual void ShowChooserLockedAt(const std::string& folder) = 0;
  // Tells the user why a "-mailbox" file cannot be opened and waits until
  // the message is closed.
  virtual void ShowCannotOpen(const std::string& text) = 0;
};

// How reading the command line ended.
struct CommandLineResult {
  bool quit = false;         // the program ends without running its windows
  bool mailboxRead = false;  // a "-mailbox" with a path was read
};

// What ShowCannotOpen tells about a "-mailbox" file of no known kind.
std::string CannotOpenText(const std::string& path);

// The usage text that "/?" shows.
inline constexpr const char* kUsageText = "postvane.exe -showremovableonly -lang en -mailbox mailbox/folder";

// True when language can name a language file of the program's folder: one
// or more letters, digits, "_" and "-".
bool IsLanguageName(const std::string& language);

// Reads args (the arguments without the program name) from left to right,
// each acting on surface when it is read. Switches compare exactly, case
// included; the value after "-lang" or "-mailbox" is taken as it is, even
// when it begins with "-"; anything else is skipped. A "-lang" value that is
// no language name is ignored with an activity-log line. A "-mailbox" file
// is a store by its extension or, without a known one, an mbox store of
// Netscape/Mozilla when it begins with a "From " line; any other file is
// refused with its reason (ShowCannotOpen), which ends the reading at once
// with quit set. "/?" sets quit after its box, and the rest is still read.
CommandLineResult ReadCommandLine(const std::vector<std::string>& args, StartupSurface& surface);
