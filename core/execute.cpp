/*
 * Starts programs and opens documents, with two separate routes. The ExecuteFile family converts
 * its input to UTF-8 and argument lists, then goes through Execute, which logs the call, lets
 * Launch choose between spawning and the desktop opener, and maps errno values to result numbers.
 * RunProcess and RunProcessArgs go straight to SpawnProgram, without Locate, the opener or logging
 * here, and report errors through errno.
 */
#include "core/execute.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/cmdline.h"
#include "core/debugbox.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "platform/launcher.h"

namespace {

ShowHint HintOf(int showCmd) {
  if (showCmd == SW_HIDE) return ShowHint::Hidden;
  if (showCmd == SW_SHOWMAXIMIZED) return ShowHint::Maximized;
  return ShowHint::Normal;
}

// Each value returned must stay at or below 32, since callers take anything larger as success.
// Unlisted errors become SE_ERR_NOASSOC.
int ShellError(int err) {
  switch (err) {
    case ENOENT: return SE_ERR_FNF;
    case ENOTDIR: return SE_ERR_PNF;
    case EACCES: case EPERM: return SE_ERR_ACCESSDENIED;
    case ENOEXEC: return SE_ERR_BADFORMAT;
    case ENOMEM: case EAGAIN: return SE_ERR_OOM;
    default: return SE_ERR_NOASSOC;
  }
}

bool IsRunnable(const std::string& path) {
  struct stat st;
  // Folders usually carry execute bits as well, so the regular-file test is what sends them to the
  // desktop opener. One execute bit of any class is enough, so starting the program can still fail
  // with a permission error.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Where a file name leads: an absolute path; a relative path with "/" taken
// from folder (or the current folder); a plain name found in folder or, as a
// program, on PATH (never in the current folder). Empty when nothing is there.
std::string Locate(const std::string& file, const std::string& folder) {
  // Reads the first character, so file must not be empty; Launch checks that beforehand.
  if (file[0] == '/') return Exists(file) ? file : "";
  const std::string inFolder = folder.empty() ? file : (folder.back() == '/' ? folder : folder + "/") + file;
  if (file.find('/') != std::string::npos) return Exists(inFolder) ? inFolder : "";
  // A match in folder wins over PATH even when it is not runnable; Launch then opens it as a
  // document.
  if (!folder.empty() && Exists(inFolder)) return inFolder;
  return FindProgram(file);
}

// Starts or opens; 0 or the errno value.
int Launch(const std::string& file, const std::vector<std::string>& args, const std::string& folder, int showCmd) {
  if (file.empty()) return ENOENT;
  // Tested before Locate, which would take the slashes in an address for a relative path.
  if (IsUrl(file)) return OpenWithDesktop(file, folder);
  std::string target = Locate(file, folder);
  if (target.empty()) return ENOENT;
  if (!IsRunnable(target)) return OpenWithDesktop(target, folder);
  SpawnRequest req;
  // The located path, not the name as given, becomes argv[0], and args must therefore not repeat
  // the program.
  req.argv.push_back(target);
  req.argv.insert(req.argv.end(), args.begin(), args.end());
  req.workDir = folder;
  req.show = HintOf(showCmd);
  return SpawnProgram(req);
}

int Execute(const char* logName, const std::string& file, const std::vector<std::string>& args,
            const std::string& paramsForLog, const std::string& folder, int showCmd) {
  DebugOutput(StrFormat("helpers.%s: filename=%s, params=%s, defaultdir=%s, showcmd=%d", logName, file.c_str(),
                        paramsForLog.c_str(), folder.c_str(), showCmd),
              1);
  int err = Launch(file, args, folder, showCmd);
  if (err == 0) return kExecuteOk;
  int result = ShellError(err);
  DebugOutput(StrFormat("helpers.ExecuteFile: ERROR! result=%d", result), 1);
  return result;
}

// For the log only: the arguments a, b c and an empty one give a "b c" "". Quotes inside an
// argument are not escaped, so the text cannot be reliably split back.
std::string JoinForLog(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) {
    if (!s.empty()) s += ' ';
    s += a.find(' ') != std::string::npos || a.empty() ? "\"" + a + "\"" : a;
  }
  return s;
}

std::vector<std::string> ToUtf8(const std::vector<std::u16string>& v) {
  std::vector<std::string> r;
  r.reserve(v.size());
  for (const auto& s : v) r.push_back(Utf16ToUtf8(s));
  return r;
}

}  // namespace

int ExecuteFileW(const std::u16string& file, const std::u16string& params, const std::u16string& folder, int showCmd) {
  return Execute("ExecuteFileW", Utf16ToUtf8(file), ToUtf8(SplitCommandLineW(params)), Utf16ToUtf8(params),
                 Utf16ToUtf8(folder), showCmd);
}

int ExecuteFileArgsW(const std::u16string& file, const std::vector<std::u16string>& args, const std::u16string& folder,
                     int showCmd) {
  // Converted once, because the list is used both for the start and for the log text.
  std::vector<std::string> args8 = ToUtf8(args);
  return Execute("ExecuteFileW", Utf16ToUtf8(file), args8, JoinForLog(args8), Utf16ToUtf8(folder), showCmd);
}

int ExecuteFile(const std::string& file, const std::string& params, const std::string& folder, int showCmd) {
  return Execute("ExecuteFile", file, SplitCommandLine(params), params, folder, showCmd);
}

int ExecuteFileArgs(const std::string& file, const std::vector<std::string>& args, const std::string& folder,
                    int showCmd) {
  return Execute("ExecuteFile", file, args, JoinForLog(args), folder, showCmd);
}

bool RunProcess(const std::string& cmdLine, int showWindow, bool wait, uint32_t* exitCode, uint32_t* processId) {
  return RunProcessArgs(SplitCommandLine(cmdLine), showWindow, wait, exitCode, processId);
}

bool RunProcessArgs(const std::vector<std::string>& argv, int showWindow, bool wait, uint32_t* exitCode,
                    uint32_t* processId) {
  SpawnRequest req;
  req.argv = argv;
  req.show = HintOf(showWindow);
  req.wait = wait;
  SpawnResult result;
  int err = SpawnProgram(req, &result);
  if (err != 0) {
    // SpawnProgram returns its error as a value, which is copied to errno for the caller.
    // processId and exitCode stay unwritten on this path.
    errno = err;
    return false;
  }
  if (processId) *processId = static_cast<uint32_t>(result.pid);
  if (exitCode) *exitCode = static_cast<uint32_t>(result.exitCode);
  return true;
}
