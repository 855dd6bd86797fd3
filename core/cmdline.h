// Command lines as texts: splitting off the program at the first blank
// outside double quotes, splitting into an argument list, and replacing the
// %NAME% and program placeholders in them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The text before the first blank that is not inside double quotes (quotes
// kept); the whole command line when it has no such blank.
std::u16string ExtractCmdLineProgramW(std::u16string_view cmdLine);
// The text after that blank; empty when there is none.
std::u16string ExtractCmdLineParamsW(std::u16string_view cmdLine);
// The same two rules on 8-bit text.
std::string ExtractCmdLineProgram(std::string_view cmdLine);
std::string ExtractCmdLineParams(std::string_view cmdLine);

// The command line as an argument list: the program rule above applied over
// and over, runs of blanks skipped, and the double quotes of each argument
// removed (so "" gives an empty argument).
std::vector<std::u16string> SplitCommandLineW(std::u16string_view cmdLine);
std::vector<std::string> SplitCommandLine(std::string_view cmdLine);

// Every %NAME% (pairs of percent signs found from left to right) replaced by
// the value of that environment variable, empty when unset. Replaced values
// are not searched again; an unpaired percent sign stays.
std::string ReplaceEnvVariables(std::string_view text);

// Replaces, case-sensitively and in every occurrence, in this order:
// "%langcode%" by the current language's abbreviation (left as it is while no
// translation object exists); "%appdrive%" by the mount point that holds the
// program ("" for the root file system, so "%appdrive%/x" stays a path);
// "%apppath%" by the program folder; "%homedir%" by the real user's documents
// folder; "%desktopdir%" by the desktop folder; folders without a trailing
// "/". An exception is logged and the text replaced so far returned.
std::string ReplaceCmdLineVariables(std::string_view text);

// Every occurrence of from in text replaced by to (from not empty).
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
