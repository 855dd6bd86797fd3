// The user's special folders (documents, desktop) as the XDG user
// directories name them, and the program's private temporary folder.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/atomicfile.h"

// What the folder lookup depends on, so tests can give their own.
struct XdgEnvironment {
  std::string home;        // the user's home folder
  std::string configHome;  // the folder that holds user-dirs.dirs
};

// The environment of the real user: for a process run through sudo (euid 0
// with SUDO_USER set to a known user) that user's home and ~/.config, else
// $HOME (or the password entry's home) and $XDG_CONFIG_HOME (default
// ~/.config).
XdgEnvironment CurrentXdgEnvironment();

// The real user of a process run through sudo, as the owner that files made
// in that user's folders should get: euid 0 with SUDO_UID and SUDO_GID set
// to whole numbers other than 0. False otherwise (files keep the process's
// owner).
bool SudoUserOwner(TFileOwner* owner);

// The folder of an XDG user-directory key ("DOCUMENTS", "DESKTOP") from
// user-dirs.dirs, without a trailing "/". When the file or the key is
// missing: home + "/Desktop" for DESKTOP, the home folder for every other key.
std::string XdgUserDir(const std::string& key, const XdgEnvironment& env);

// The real user's documents and desktop folders.
std::string DocumentsFolder();
std::string DesktopFolder();

// The program's private temporary folder (mode 0700, made with mkdtemp in
// $TMPDIR or /tmp on first use and kept for the run), without a trailing
// "/". Empty with errno set when it cannot be made.
std::string PrivateTempFolder();
// Removes the private temporary folder with everything in it; the next
// PrivateTempFolder call makes a new one. For the end of the run.
void RemovePrivateTempFolder();
