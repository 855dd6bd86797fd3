/*
 * Starts programs with posix_spawnp, polls their output and exit, and can give them a private
 * /dev/shm. A Process owns its child until WaitExit reaps it or the destructor kills it.
 * PrivateShm keeps one such Process asleep in its own mount namespace; Inside makes a command join
 * that namespace, and Folder reaches the same mount from outside. Without a holder both fall back
 * to the machine's /dev/shm.
 */
#include "tests/program/programprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "tests/support/testsupport.h"

extern char** environ;

namespace programtest {

using namespace std::chrono_literals;

std::string ReadText(const std::string& path) {
  auto bytes = testsupport::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Reads the whole file again in each round, as the program may still be writing it. A timeout of
// zero gives false without a read.
bool WaitForText(const std::string& path, const std::string& text, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (ReadText(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

std::map<std::string, std::string> EnvironmentWith(const std::map<std::string, std::string>& overrides) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    size_t eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : overrides) env[k] = v;
  return env;
}

std::map<std::string, std::string> FreshUserEnvironment(const std::string& root) {
  const std::string home = root + "/home", runtime = root + "/runtime";
  mkdir(home.c_str(), 0700);
  mkdir(runtime.c_str(), 0700);
  return {
      {"HOME", home},
      {"XDG_CONFIG_HOME", home + "/.config"},
      {"XDG_DATA_HOME", home + "/.local/share"},
      {"XDG_CACHE_HOME", home + "/.cache"},
      {"XDG_RUNTIME_DIR", runtime},
      {"TMPDIR", root},
      {"QT_QPA_PLATFORM", "offscreen"},
      {"RECOVERY_SPLASH_MS", "0"},
  };
}

Process::Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& overrides,
                 const std::string& cwd, const std::string& output) {
  std::vector<std::string> envText;
  for (const auto& [k, v] : EnvironmentWith(overrides)) envText.push_back(k + "=" + v);
  // These pointers lead into the strings' own buffers, so envText must be full before the first
  // data() call; growing it later could move the strings and leave the pointers dangling.
  std::vector<char*> envp, args;
  for (auto& s : envText) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argvCopy = argv;
  for (auto& s : argvCopy) args.push_back(s.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child runs these actions in the order added: the folder changes first, so a relative
  // output path is resolved in cwd, and 2 is copied from 1 after 1 is the file.
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  if (posix_spawnp(&pid_, args[0], &fa, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&fa);
}

Process::~Process() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

int Process::WaitExit(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (pid_ > 0) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // A reaped pid may be given to another process, so it is forgotten here; otherwise the
      // destructor could kill a stranger. A later call returns -1.
      pid_ = -1;
      return status;
    }
    if (std::chrono::steady_clock::now() > end) return -1;
    std::this_thread::sleep_for(20ms);
  }
  return -1;
}

PrivateShm::PrivateShm(const std::string& output) {
  // Mounting needs root. A user namespace would let others mount too, but
  // the programs would run as root inside it, which changes what they do.
  if (getuid() != 0) return;
  // unshare and sh replace themselves by exec, so the sleeping process has the pid that Pid()
  // gives, and killing it lets go of the namespace.
  auto holder = std::make_unique<Process>(
      std::vector<std::string>{"unshare", "--mount", "--propagation", "private", "sh", "-c",
                               "mount -t tmpfs -o mode=1777 privateshm /dev/shm && echo privateshm-ready && "
                               "exec sleep 3600"},
      std::map<std::string, std::string>{}, "/", output);
  // A holder that cannot make the namespace ends at once.
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (holder->Pid() > 0 && std::chrono::steady_clock::now() < end) {
    if (ReadText(output).find("privateshm-ready") != std::string::npos) {
      holder_ = std::move(holder);
      return;
    }
    if (holder->WaitExit(0ms) != -1) return;
    std::this_thread::sleep_for(20ms);
  }
}

PrivateShm::~PrivateShm() = default;

std::vector<std::string> PrivateShm::Inside(const std::vector<std::string>& argv) const {
  if (!holder_) return argv;
  // Entering a mount namespace moves to its root folder; --wd=. keeps the
  // folder the process was started in.
  std::vector<std::string> out = {"nsenter", "--target", std::to_string(holder_->Pid()), "--mount", "--wd=.", "--"};
  // nsenter does not fork for a mount namespace, so the program keeps the pid its Process reports,
  // which can be compared with the one it writes into shared memory.
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

std::string PrivateShm::Folder() const {
  // The root link under /proc shows the file system as that process sees it: for pid 1234 the path
  // is /proc/1234/root/dev/shm.
  return holder_ ? "/proc/" + std::to_string(holder_->Pid()) + "/root/dev/shm" : "/dev/shm";
}

}  // namespace programtest
