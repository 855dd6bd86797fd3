// Starting programs and opening files, folders and addresses for the
// program, with the logging and the result numbers the callers expect: a
// result above 32 is success, 32 or less an error number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Show commands. Linux programs choose their own window state; the value is
// logged and passed on only as a hint.
enum TShowCommand : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMAXIMIZED = 3, SW_SHOW = 5 };

// Results of ExecuteFileW at or below 32.
enum TExecuteError : int {
  SE_ERR_OOM = 8,             // out of memory or no process could be made
  SE_ERR_FNF = 2,             // file or program not found
  SE_ERR_PNF = 3,             // path (or working folder) not found
  SE_ERR_ACCESSDENIED = 5,    // may not be run
  SE_ERR_BADFORMAT = 11,      // not a program the system can run
  SE_ERR_NOASSOC = 31,        // no desktop opener for the file
};
// The result of a successful start.
constexpr int kExecuteOk = 33;

// Opens file the way the desktop would: a program (a runnable regular file,
// or a plain name found in folder or on PATH) is started with params split
// into arguments at blanks outside double quotes (see SplitCommandLineW);
// a document, a folder or an address ("scheme://", "mailto:") goes to the
// desktop opener and params are not used. folder is the working folder
// (empty: the current one) and the base of a relative file. Nothing is
// waited for. Logs the call (level 1) and a failure; returns kExecuteOk or
// an error number at or below 32.
int ExecuteFileW(const std::u16string& file, const std::u16string& params, const std::u16string& folder, int showCmd);
// The same with the arguments as a list, each passed on unchanged (for file
// names and other texts that may hold blanks or quotes).
int ExecuteFileArgsW(const std::u16string& file, const std::vector<std::u16string>& args, const std::u16string& folder,
                     int showCmd);
// The 8-bit (UTF-8) forms.
int ExecuteFile(const std::string& file, const std::string& params, const std::string& folder, int showCmd);
int ExecuteFileArgs(const std::string& file, const std::vector<std::string>& args, const std::string& folder,
                    int showCmd);

// Starts the command line (program and arguments split at blanks outside
// double quotes) as a new process in the current folder. With wait, waits
// for it to end. Stores the process id and the exit code when asked (259
// while it still runs). False, with errno set, when it could not be started.
bool RunProcess(const std::string& cmdLine, int showWindow, bool wait, uint32_t* exitCode = nullptr,
                uint32_t* processId = nullptr);
// The same with the program and its arguments as a list, each passed on
// unchanged.
bool RunProcessArgs(const std::vector<std::string>& argv, int showWindow, bool wait, uint32_t* exitCode = nullptr,
                    uint32_t* processId = nullptr);
