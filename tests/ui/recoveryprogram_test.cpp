// Starts the built `recovery` program offscreen in a private home, runtime
// and current folder, and checks that it comes up, keeps a second start
// out, and shuts down cleanly on SIGTERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/testsupport.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

std::string ReadText(const std::string& path) {
  auto bytes = testsupport::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Polls until the file contains text; false after the timeout.
bool WaitForText(const std::string& path, const std::string& text, std::chrono::milliseconds timeout) {
  // The steady clock keeps the timeout right even if the system time is changed while waiting.
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (ReadText(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// One started program; killed when the test leaves it running.
class Process {
 public:
  // Starts argv[0] in cwd with this process's environment plus the overrides, and sends both
  // standard output and standard error to the output file. Going through a map makes an override
  // replace the inherited value instead of adding a second entry with the same name.
  Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& overrides,
          const std::string& cwd, const std::string& output) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      size_t eq = kv.find('=');
      // Splits at the first equals sign only, so "A=b=c" becomes name A with value "b=c".
      if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : overrides) env[k] = v;
    std::vector<std::string> envText;
    for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
    std::vector<char*> envp, args;
    // These pointers refer into the strings of envText, so that vector must be complete before
    // they are taken; a later push_back could move the strings.
    for (auto& s : envText) envp.push_back(s.data());
    envp.push_back(nullptr);
    // posix_spawn takes non-const char pointers, so the arguments are copied to get writable
    // storage.
    std::vector<std::string> argvCopy = argv;
    for (auto& s : argvCopy) args.push_back(s.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child carries out these actions in the order they were added: it changes folder first,
    // so a relative output path would be resolved there, and it copies descriptor 1 to 2 only
    // after 1 has been opened.
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    // Appending lets two programs started with the same output file write to it without
    // overwriting each other.
    posix_spawn_file_actions_addopen(&fa, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    if (posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Process() {
    // The test for a positive id matters because kill with -1 would signal every process the user
    // may signal.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t Pid() const { return pid_; }
  // The wait status once the process ended; -1 when it still runs after the timeout.
  int WaitExit(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0) {
      int status = 0;
      // WNOHANG makes this a poll. Once the child is reaped its id may be given to another
      // process, so pid_ is cleared and the destructor will not signal it.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      if (std::chrono::steady_clock::now() > end) return -1;
      std::this_thread::sleep_for(20ms);
    }
    // Reached when the start failed or an earlier call already collected the status.
    return -1;
  }

 private:
  pid_t pid_ = -1;
};

bool ShmExists(const char* name) {
  // Without O_CREAT this only opens an existing object, so the check cannot create what it looks
  // for.
  int fd = shm_open(name, O_RDONLY, 0);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

// Reads the process id stored in the shared block, or gives 0 when the block is missing or shorter
// than 264 bytes.
uint32_t ShmProcessId(const char* name) {
  int fd = shm_open(name, O_RDONLY, 0);
  if (fd < 0) return 0;
  uint8_t block[264] = {};
  ssize_t n = pread(fd, block, sizeof block, 0);
  close(fd);
  if (n != static_cast<ssize_t>(sizeof block)) return 0;
  // The id lies at offset 132, lowest byte first: bytes 39 30 00 00 in hex give 0x3039, which is
  // 12345. The cast keeps a high top byte from being shifted into the sign bit of an int.
  return block[132] | block[133] << 8 | block[134] << 16 | static_cast<uint32_t>(block[135]) << 24;
}

TEST(RecoveryProgram, StartsKeepsSecondStartOutAndEndsOnSigterm) {
  const std::string program = std::string(TEST_APP_DIR) + "/recovery";
  if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "no program at " << program;
  testsupport::TempDir root;
  const std::string home = root.File("home"), runtime = root.File("runtime"), cwd = root.File("cwd");
  // The folders must exist before the start, since the child changes into cwd before it runs the
  // program.
  for (const std::string& d : {home, runtime, cwd}) ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
  const std::map<std::string, std::string> env = {
      {"HOME", home},
      {"XDG_CONFIG_HOME", home + "/.config"},
      {"XDG_DATA_HOME", home + "/.local/share"},
      {"XDG_CACHE_HOME", home + "/.cache"},
      {"XDG_RUNTIME_DIR", runtime},
      {"TMPDIR", root.Path()},
      {"QT_QPA_PLATFORM", "offscreen"},
      {"RECOVERY_SPLASH_MS", "0"},
  };
  const std::string output = root.File("output.txt");
  const std::string sessionLog = cwd + "/zqv_session_log.txt", fileLog = cwd + "/MYLOG.TXT";

  // The log file named in lower case is written in upper case; the session
  // log keeps only what came before the switch.
  Process first({program, "debugfile", "mylog.txt"}, env, cwd, output);
  ASSERT_GT(first.Pid(), 0);
  // The second start has to wait for this line; until then the first program may still be setting
  // up what keeps others out.
  ASSERT_TRUE(WaitForText(fileLog, "Recovery: Application.Run", 60s)) << ReadText(output) << ReadText(fileLog);
  EXPECT_EQ(ShmProcessId("/QZT_ZQV_MEM"), static_cast<uint32_t>(first.Pid()));

  Process second({program}, env, cwd, output);
  // WaitExit gives the raw wait status, where 0 means a normal exit with code 0; a timeout would
  // give -1.
  EXPECT_EQ(second.WaitExit(30s), 0) << "the second start did not end at once";
  EXPECT_NE(ReadText(sessionLog).find("Recovery: Debug file created"), std::string::npos)
      << "the second start emptied the running instance's log";

  ASSERT_EQ(kill(first.Pid(), SIGTERM), 0);
  const int status = first.WaitExit(60s);
  // A timeout also fails here, because the low bits of -1 do not describe a normal exit.
  ASSERT_TRUE(WIFEXITED(status)) << status << ReadText(output);
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadText(output);

  // Read only after the program has ended, so that the lines written during shutdown are included.
  const std::string session = ReadText(sessionLog), log = ReadText(fileLog);
  EXPECT_NE(session.find("Recovery: Checking command line parameters (2 params)"), std::string::npos) << session;
  // This line belongs to the time after the switch, so it must be missing here and present in the
  // other log.
  EXPECT_EQ(session.find("Recovery: InitOEMSystem"), std::string::npos) << session;
  for (const char* line : {"Recovery: InitOEMSystem", "Recovery: creating all forms", "TFindDialog",
                           "Recovery: DoneOEMSystem", "Recovery: free remaining instances"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_FALSE(ShmExists("/QZT_ZQV_MEM"));
  // With no O_CREAT flag sem_open fails for a name that does not exist, which shows that the
  // semaphore was removed.
  EXPECT_EQ(sem_open("/QZT_ZQV_EVENT", 0), SEM_FAILED);
  EXPECT_NE(access((runtime + "/zqv_instance.lock").c_str(), F_OK), 0);
}

}  // namespace
