#include "platform/launcher.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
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

// Watches pid for at most ms milliseconds (0: no limit) and while cancel
// (when given) is not set: true, with its exit code as WaitFor gives it, when
// it ended (or cannot be waited for) in that time; false with *cancelled set
// when cancel stopped the watch.
bool EndsWithin(pid_t pid, int ms, const std::atomic<bool>* cancel, int* exitCode, bool* cancelled) {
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
    if (cancel && cancel->load()) {
      *cancelled = true;
      return false;
    }
    if (ms > 0 && std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

// Waits for pid at most timeoutMs (0: no limit) and while cancel is not
// set; past either the process group that pid leads is killed and collected.
// The exit code as WaitFor gives it.
int WaitLimited(pid_t pid, int timeoutMs, const std::atomic<bool>* cancel, SpawnResult* out) {
  int exitCode = -1;
  bool cancelled = false;
  if (EndsWithin(pid, timeoutMs, cancel, &exitCode, &cancelled)) {
    // Helpers the program left behind in its group end with it.
    ::kill(-pid, SIGKILL);
    return exitCode;
  }
  if (cancelled)
    out->cancelled = true;
  else
    out->timedOut = true;
  ::kill(-pid, SIGKILL);
  return WaitFor(pid);
}

// A child that nobody waits for would stay a zombie; one small thread per
// such child collects its status when it ends.
// onEnd, when set, gets the child's exit code there.
void ReapInBackground(pid_t pid, std::function<void(int)> onEnd = {}) {
  std::thread([pid, onEnd = std::move(onEnd)] {
    const int exitCode = WaitFor(pid);
    if (onEnd) onEnd(exitCode);
  }).detach();
}

// The exit code of pid when it ends within ms milliseconds; kStillRunning,
// with the child reaped in the background (and onEnd told its end), when it
// runs on.
int WatchEarlyEnd(pid_t pid, int ms, std::function<void(int)> onEnd) {
  int exitCode = kStillRunning;
  bool cancelled = false;
  if (!EndsWithin(pid, ms, nullptr, &exitCode, &cancelled)) ReapInBackground(pid, std::move(onEnd));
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

bool HasLimits(const ResourceLimits& l) { return l.memoryBytes > 0 || l.cpuSeconds > 0 || l.fileBytes > 0; }

// The environment of a program that runs as another user: this process's,
// with HOME and TMPDIR in its own folder.
std::vector<std::string> ConfinedEnvironment(const std::string& workDir) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry(*e);
    if (entry.rfind("HOME=", 0) == 0 || entry.rfind("TMPDIR=", 0) == 0) continue;
    env.push_back(entry);
  }
  if (!workDir.empty()) {
    env.push_back("HOME=" + workDir);
    env.push_back("TMPDIR=" + workDir);
  }
  return env;
}

std::vector<char*> Pointers(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (const std::string& t : texts) out.push_back(const_cast<char*>(t.c_str()));
  out.push_back(nullptr);
  return out;
}

// Starts a program with limits and, when asked, as another user: fork, set
// up the child with system calls only, then exec. A failure in the child is
// sent back through a pipe that exec closes. Returns 0 or the errno value.
int ForkConfined(const SpawnRequest& request, const std::string& program, bool ownGroup, pid_t* pidOut) {
  const bool changeUser = request.runAs && ::geteuid() == 0 && request.runAs->uid != 0;
  if (request.runAs && !changeUser && request.runAs->uid != ::geteuid()) return EPERM;
  const std::vector<char*> argv = Pointers(request.argv);
  const std::vector<std::string> envTexts =
      request.runAs ? ConfinedEnvironment(request.workDir) : std::vector<std::string>();
  const std::vector<char*> env = Pointers(envTexts);
  char* const* envp = request.runAs ? env.data() : environ;
  const uid_t uid = request.runAs ? request.runAs->uid : 0;
  const gid_t gid = request.runAs ? request.runAs->gid : 0;
  const ResourceLimits limits = request.limits;
  const pid_t parent = ::getpid();
  struct rlimit files;
  const int maxFd = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                        ? static_cast<int>(std::min<rlim_t>(files.rlim_cur, 1 << 20))
                        : 1024;
  int errPipe[2];
  if (::pipe2(errPipe, O_CLOEXEC) != 0) return errno;
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int err = errno;
    ::close(errPipe[0]);
    ::close(errPipe[1]);
    return err;
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here on: the parent has threads.
    auto fail = [&](int err) {
      (void)!::write(errPipe[1], &err, sizeof err);
      ::_exit(127);
    };
    if (ownGroup) ::setpgid(0, 0);
    // A limit is only ever lowered: one already below the asked value stays.
    auto lower = [&](int resource, rlim_t soft, rlim_t hard) {
      struct rlimit now;
      if (::getrlimit(resource, &now) != 0) fail(errno);
      if (now.rlim_max != RLIM_INFINITY) {
        hard = std::min(hard, now.rlim_max);
        soft = std::min(soft, hard);
      }
      now.rlim_cur = soft;
      now.rlim_max = hard;
      if (::setrlimit(resource, &now) != 0) fail(errno);
    };
    if (limits.memoryBytes > 0)
      lower(RLIMIT_AS, static_cast<rlim_t>(limits.memoryBytes), static_cast<rlim_t>(limits.memoryBytes));
    if (limits.cpuSeconds > 0)
      lower(RLIMIT_CPU, static_cast<rlim_t>(limits.cpuSeconds), static_cast<rlim_t>(limits.cpuSeconds) + 1);
    if (limits.fileBytes > 0)
      lower(RLIMIT_FSIZE, static_cast<rlim_t>(limits.fileBytes), static_cast<rlim_t>(limits.fileBytes));
    struct rlimit rl;
    rl.rlim_cur = rl.rlim_max = 0;
    ::setrlimit(RLIMIT_CORE, &rl);
    if (changeUser) {
      // Raw system calls: this thread is the child's only one, and the C
      // library's wrappers would try to reach the parent's other threads.
      if (::syscall(SYS_setgroups, 0, nullptr) != 0) fail(errno);
      if (::syscall(SYS_setresgid, gid, gid, gid) != 0) fail(errno);
      if (::syscall(SYS_setresuid, uid, uid, uid) != 0) fail(errno);
      if (::getuid() == 0 || ::geteuid() == 0 || ::getegid() != gid) fail(EPERM);
    }
    if (request.runAs) {
      if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) fail(errno);
      // It does not outlive the program that started it.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
    }
    if (!request.workDir.empty() && ::chdir(request.workDir.c_str()) != 0) fail(errno);
    const int in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || ::dup2(in, 0) < 0) fail(errno);
    if (!request.stdoutPath.empty()) {
      const int out = ::open(request.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
      if (out < 0 || ::dup2(out, 1) < 0) fail(errno);
    }
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
      for (int fd = 3; fd < maxFd; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::execve(program.c_str(), argv.data(), envp);
    fail(errno);
  }
  ::close(errPipe[1]);
  if (ownGroup) ::setpgid(pid, pid);
  int childErr = 0;
  ssize_t n;
  do {
    n = ::read(errPipe[0], &childErr, sizeof childErr);
  } while (n < 0 && errno == EINTR);
  ::close(errPipe[0]);
  if (n == static_cast<ssize_t>(sizeof childErr)) {
    WaitFor(pid);
    return childErr ? childErr : EPERM;
  }
  *pidOut = pid;
  return 0;
}

}  // namespace

RunAsUser UnprivilegedUser() {
  if (::geteuid() != 0) return {::geteuid(), ::getegid()};
  auto number = [](const char* text, unsigned long* value) {
    if (!text || !*text || std::strlen(text) > 10) return false;
    for (const char* p = text; *p; ++p)
      if (*p < '0' || *p > '9') return false;
    *value = std::strtoul(text, nullptr, 10);
    return *value > 0 && *value < 0xFFFFFFFFul;
  };
  unsigned long uid = 0, gid = 0;
  if (number(std::getenv("SUDO_UID"), &uid) && number(std::getenv("SUDO_GID"), &gid))
    return {static_cast<uid_t>(uid), static_cast<gid_t>(gid)};
  struct passwd pw;
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwnam_r("nobody", &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_uid != 0)
    return {found->pw_uid, found->pw_gid};
  return {65534, 65534};
}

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
  const bool limited = request.wait && (request.timeoutMs > 0 || request.cancel);
  pid_t pid = 0;
  int rc = 0;
  if (request.runAs || HasLimits(request.limits)) {
    rc = ForkConfined(request, program, limited, &pid);
  } else {
    SpawnActions actions;
    rc = actions.Prepare(request.workDir, request.stdoutPath);
    if (rc != 0) return rc;
    posix_spawnattr_t attr;
    if (limited) {
      rc = posix_spawnattr_init(&attr);
      if (rc != 0) return rc;
      posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
      posix_spawnattr_setpgroup(&attr, 0);
    }
    const std::vector<char*> args = Pointers(request.argv);
    rc = posix_spawn(&pid, program.c_str(), actions.get(), limited ? &attr : nullptr, args.data(), environ);
    if (limited) posix_spawnattr_destroy(&attr);
  }
  if (rc != 0) return rc;
  SpawnResult run;
  run.pid = pid;
  if (limited)
    run.exitCode = WaitLimited(pid, request.timeoutMs, request.cancel, &run);
  else if (request.wait)
    run.exitCode = WaitFor(pid);
  else if (request.settleMs > 0)
    run.exitCode = WatchEarlyEnd(pid, request.settleMs, request.onLateEnd);
  else {
    run.exitCode = kStillRunning;
    ReapInBackground(pid, request.onLateEnd);
  }
  if (result) *result = run;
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
