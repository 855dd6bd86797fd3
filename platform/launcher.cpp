#include "platform/launcher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace {

std::vector<std::string>& DesktopOpener() {
  static std::vector<std::string> opener{"xdg-open"};
  return opener;
}

bool IsRunnableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Watches pid for at most ms milliseconds: true, with its exit code as
// WaitFor gives it, when it ended (or cannot be waited for) in that time.
bool EndsWithin(pid_t pid, int ms, int* exitCode) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
      return true;
    }
    if (done < 0 && errno != EINTR) {
      *exitCode = -1;
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

// Waits for pid at most timeoutMs; past it the process group that pid leads
// is killed and collected. The exit code as WaitFor gives it.
int WaitWithTimeout(pid_t pid, int timeoutMs, bool* timedOut) {
  int exitCode = -1;
  if (EndsWithin(pid, timeoutMs, &exitCode)) {
    // Helpers the program left behind in its group end with it.
    ::kill(-pid, SIGKILL);
    return exitCode;
  }
  *timedOut = true;
  ::kill(-pid, SIGKILL);
  return WaitFor(pid);
}

// A child that nobody waits for would stay a zombie; one small thread per
// such child collects its status when it ends.
void ReapInBackground(pid_t pid) {
  std::thread([pid] { WaitFor(pid); }).detach();
}

// The exit code of pid when it ends within ms milliseconds; kStillRunning,
// with the child reaped in the background, when it runs on.
int WatchEarlyEnd(pid_t pid, int ms) {
  int exitCode = kStillRunning;
  if (!EndsWithin(pid, ms, &exitCode)) ReapInBackground(pid);
  return exitCode;
}

class SpawnActions {
 public:
  SpawnActions() { ok_ = posix_spawn_file_actions_init(&fa_) == 0; }
  ~SpawnActions() {
    if (ok_) posix_spawn_file_actions_destroy(&fa_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  // Standard input from /dev/null, the working folder, nothing above 2 inherited.
  int Prepare(const std::string& workDir, const std::string& stdoutPath) {
    if (!ok_) return ENOMEM;
    int rc = posix_spawn_file_actions_addopen(&fa_, 0, "/dev/null", O_RDONLY, 0);
    if (rc == 0 && !stdoutPath.empty())
      rc = posix_spawn_file_actions_addopen(&fa_, 1, stdoutPath.c_str(),
                                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (rc == 0 && !workDir.empty()) rc = posix_spawn_file_actions_addchdir_np(&fa_, workDir.c_str());
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&fa_, 3);
    return rc;
  }
  posix_spawn_file_actions_t* get() { return &fa_; }

 private:
  posix_spawn_file_actions_t fa_;
  bool ok_ = false;
};

}  // namespace

std::string FindProgram(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return IsRunnableFile(name) ? name : std::string();
  const char* env = std::getenv("PATH");
  std::string path = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    // An empty entry would mean the current folder; it is not searched.
    if (!dir.empty() && dir[0] == '/') {
      std::string cand = dir + "/" + name;
      if (IsRunnableFile(cand)) return cand;
    }
    start = end + 1;
  }
  return {};
}

int SpawnProgram(const SpawnRequest& request, SpawnResult* result) {
  if (request.argv.empty() || request.argv[0].empty()) return ENOENT;
  std::string program = request.argv[0];
  if (program.find('/') == std::string::npos) {
    program = FindProgram(program);
    if (program.empty()) return ENOENT;
  }
  SpawnActions actions;
  int rc = actions.Prepare(request.workDir, request.stdoutPath);
  if (rc != 0) return rc;
  const bool limited = request.wait && request.timeoutMs > 0;
  posix_spawnattr_t attr;
  if (limited) {
    rc = posix_spawnattr_init(&attr);
    if (rc != 0) return rc;
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
  }
  std::vector<char*> args;
  args.reserve(request.argv.size() + 1);
  for (const std::string& a : request.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  rc = posix_spawn(&pid, program.c_str(), actions.get(), limited ? &attr : nullptr, args.data(), environ);
  if (limited) posix_spawnattr_destroy(&attr);
  if (rc != 0) return rc;
  int exitCode = kStillRunning;
  bool timedOut = false;
  if (limited)
    exitCode = WaitWithTimeout(pid, request.timeoutMs, &timedOut);
  else if (request.wait)
    exitCode = WaitFor(pid);
  else if (request.settleMs > 0)
    exitCode = WatchEarlyEnd(pid, request.settleMs);
  else
    ReapInBackground(pid);
  if (result) {
    result->pid = pid;
    result->exitCode = exitCode;
    result->timedOut = timedOut;
  }
  return 0;
}

bool IsUrl(const std::string& target) {
  if (target.rfind("mailto:", 0) == 0) return true;
  size_t colon = target.find("://");
  if (colon == std::string::npos || colon == 0) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!alpha(target[0])) return false;
  for (size_t i = 1; i < colon; ++i) {
    char c = target[i];
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

int OpenWithDesktop(const std::string& target, const std::string& workDir) {
  if (target.empty()) return ENOENT;
  SpawnRequest req;
  req.argv = DesktopOpener();
  // A target that starts with "-" would be read as an option.
  req.argv.push_back(target[0] == '-' ? "./" + target : target);
  req.workDir = workDir;
  return SpawnProgram(req);
}

void SetDesktopOpener(std::vector<std::string> argvPrefix) { DesktopOpener() = std::move(argvPrefix); }
