// The version of the library file that the branding key `oemlibname` names.
#pragma once

#include <string>

// "major.minor.release.build" from the version note of the file that [main]
// `oemlibname` (default "oem.dll") names in the folder the library was
// loaded from, which is the program folder; empty when the settings are not
// lent yet or the file or its note cannot be read.
std::string OemLibFileVersion();

// The folder the library was loaded from, with a trailing "/"; the program
// loads it from its own folder. Empty when it cannot be found.
std::string OemLibFolder();
