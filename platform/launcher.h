// Starts programs and opens documents and addresses. Programs get their
// arguments as a list and are started with posix_spawn: never through a
// shell, never from a command line joined from texts.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// How a started program is shown. Linux programs choose their own window
// state, so this is only a hint that is not passed on.
enum class ShowHint { Hidden, Normal, Maximized };

// A user and group to run a program as.
struct RunAsUser {
  uid_t uid = 0;
  gid_t gid = 0;
};

// What a program that reads untrusted data may use; 0 leaves that limit as
// it is. Past a limit the program is stopped by the kernel.
struct ResourceLimits {
  int64_t memoryBytes = 0;  // address space
  int cpuSeconds = 0;       // processor time
  int64_t fileBytes = 0;    // size of each file it writes, standard output included
};

struct SpawnRequest {
  std::vector<std::string> argv;  // argv[0] is the program: a path, or a name searched on PATH
  std::string workDir;            // empty: the current folder
  ShowHint show = ShowHint::Normal;
  bool wait = false;              // wait for the program to end
  // With wait: after this many milliseconds (0: no limit) the program and
  // every process of its process group are killed. The program then runs in
  // a process group of its own.
  int timeoutMs = 0;
  // Without wait: this many milliseconds (0: none) to see whether the
  // program ends at once, as an opener does that finds nothing to open with.
  // One that ended in them reports its exit code, one still running is left
  // to run and reports kStillRunning.
  int settleMs = 0;
  // Without wait: called with the exit code when a program that ran past
  // settleMs (or was not watched at all) ends, on the thread that reaps it.
  std::function<void(int exitCode)> onLateEnd;
  // Standard output into this file, made new (O_EXCL, mode 0600); empty: the
  // program writes to this process's standard output.
  std::string stdoutPath;
  // Run as this user instead (this process must be root to change it): its
  // supplementary groups are dropped and it cannot gain rights again, not
  // even through set-user-ID programs. HOME and TMPDIR are set to workDir.
  std::optional<RunAsUser> runAs;
  ResourceLimits limits;
  // With wait and a time limit: setting it ends the program and its process
  // group as the time limit does.
  const std::atomic<bool>* cancel = nullptr;
};

struct SpawnResult {
  pid_t pid = 0;
  // With wait: the exit status, or 128 + the signal number that ended it.
  // Without wait: kStillRunning.
  int exitCode = 0;
  // The program was killed because it ran past its time limit.
  bool timedOut = false;
  // The program was killed because cancel was set.
  bool cancelled = false;
};

// The exit code reported for a program that was not waited for.
constexpr int kStillRunning = 259;

// Starts the program with the environment of this process, standard input
// from /dev/null and no other inherited descriptors than 0-2. A program that
// is not waited for is reaped in the background when it ends. Returns 0, or
// the errno value why it could not be started (ENOENT when the program is
// not found, EACCES when it may not be run).
int SpawnProgram(const SpawnRequest& request, SpawnResult* result = nullptr);

// Who a program that reads untrusted data runs as: nobody else but this
// process's own user when it is not root; when it is root, the user who
// started it through sudo (SUDO_UID, SUDO_GID), else "nobody".
RunAsUser UnprivilegedUser();

// The full path of an executable program: a name with "/" is checked as it
// is, a plain name searched on PATH. Empty when there is no such runnable file.
std::string FindProgram(const std::string& name);

// True for "scheme://..." and "mailto:" addresses.
bool IsUrl(const std::string& target);

// Opens a document, a folder or an address with the desktop's handler
// (xdg-open), without waiting. Returns 0 or the errno value of the start.
int OpenWithDesktop(const std::string& target, const std::string& workDir = {});

// Replaces the desktop opener (default {"xdg-open"}); the target is appended
// as the last argument. For tests.
void SetDesktopOpener(std::vector<std::string> argvPrefix);
