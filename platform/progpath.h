// Where the running program lives: its file and its folder (the program folder
// that holds the branding library and the data files).
#pragma once

#include <string>

// The absolute path of the running executable; empty when it cannot be read.
std::string ProgramPath();
// The folder of the running executable, with a trailing "/"; "./" when unknown.
std::string ProgramFolder();
