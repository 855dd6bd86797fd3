// The program's name and version as its windows show them.
#pragma once

#include <string>

inline constexpr const char* kProgramTitle = "Postvane";
inline constexpr const char* kProgramVersion = "1.4.0.11";

// The caption of the main window, the client chooser and the search window:
// "Postvane v1.4.0.11".
inline std::string ProgramCaption() { return std::string(kProgramTitle) + " v" + kProgramVersion; }
