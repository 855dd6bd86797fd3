/*
 * Runs real programs through SpawnProgram and judges them by exit code, by the files they leave
 * and by what they print. A SpawnRequest holds the command and its conditions, and a SpawnResult
 * receives the outcome; the return value is an errno for a program that could not be started. The
 * later tests cover the program search, the URL check and the desktop opener, which is a setting
 * shared by the whole process.
 */
#include "platform/launcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include "tests/support/testsupport.h"

namespace {

std::string FileText(const std::string& path) {
  std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Folds both outcomes into one number: a failed start gives the negative errno, such as -ENOENT,
// and a finished program its exit code, which is zero or more, so the two cannot be confused.
int RunWaiting(std::vector<std::string> argv, const std::string& workDir = {}) {
  SpawnRequest req;
  req.argv = std::move(argv);
  req.workDir = workDir;
  req.wait = true;
  SpawnResult result;
  int err = SpawnProgram(req, &result);
  return err ? -err : result.exitCode;
}

TEST(SpawnProgram, ArgumentsArriveUnchanged) {
  // test(1) compares its two operands only when each arrives as one argument.
  const std::string tricky[] = {"a b", "\"quoted\"", "'single'", "$(id)", "%s %d", "semi;colon|pipe", "", "*"};
  for (const std::string& arg : tricky) EXPECT_EQ(RunWaiting({"test", arg, "=", arg}), 0) << arg;
  // Shows that the comparison really takes place: operands that differ give 1, so the zeros above
  // mean equal text.
  EXPECT_EQ(RunWaiting({"test", "a b", "=", "a"}), 1);
}

TEST(SpawnProgram, ExitCodesWorkingFolderAndErrors) {
  testsupport::TempDir dir;
  EXPECT_EQ(RunWaiting({"true"}), 0);
  EXPECT_EQ(RunWaiting({"false"}), 1);
  // The shell sends signal 15 to itself. Death by a signal is reported as 128 plus its number,
  // here 143, as shells do.
  EXPECT_EQ(RunWaiting({"/bin/sh", "-c", "kill -TERM $$"}), 128 + 15);
  EXPECT_EQ(RunWaiting({"touch", "here"}, dir.Path()), 0);
  EXPECT_EQ(access(dir.File("here").c_str(), F_OK), 0);
  EXPECT_EQ(RunWaiting({"no-such-program-anywhere"}), -ENOENT);
  EXPECT_EQ(RunWaiting({}), -ENOENT);
  EXPECT_EQ(RunWaiting({"true"}, dir.File("missing")), -ENOENT);
  testsupport::WriteFileText(dir.File("plain"), "not runnable");
  // A file that exists but may not be executed is told apart from one that is not found.
  EXPECT_EQ(RunWaiting({dir.File("plain")}), -EACCES);
}

TEST(SpawnProgram, OnlyStandardDescriptorsAreInherited) {
  int fd = open("/dev/null", O_RDONLY);  // without O_CLOEXEC on purpose
  ASSERT_GE(fd, 3);
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  // /proc/self is resolved by the started program, so this looks at its own descriptors and not at
  // those of the test. The check of descriptor 2 below proves that the path form works.
  EXPECT_EQ(RunWaiting({"test", "-e", path}), 1);
  EXPECT_EQ(RunWaiting({"test", "-e", "/proc/self/fd/2"}), 0);
  close(fd);
}

TEST(SpawnProgram, NotWaitedIsStillRunning) {
  SpawnRequest req;
  req.argv = {"sleep", "0.1"};
  SpawnResult result;
  ASSERT_EQ(SpawnProgram(req, &result), 0);
  EXPECT_EQ(result.exitCode, kStillRunning);
  EXPECT_GT(result.pid, 0);
}

TEST(SpawnProgram, TimeLimitKillsTheProgramAndItsHelpers) {
  testsupport::TempDir dir;
  SpawnRequest req;
  // The helper writes its mark only when it outlives the limit.
  req.argv = {"/bin/sh", "-c", "(sleep 1; touch late) & sleep 30"};
  req.workDir = dir.Path();
  req.wait = true;
  req.timeoutMs = 200;
  SpawnResult result;
  ASSERT_EQ(SpawnProgram(req, &result), 0);
  EXPECT_TRUE(result.timedOut);
  EXPECT_EQ(result.exitCode, 128 + SIGKILL);
  // The helper would write its mark about 1 s after the start. The limit of 200 ms plus this wait
  // of 1300 ms goes past that moment, so a missing file means the helper was killed as well.
  usleep(1300 * 1000);
  EXPECT_NE(access(dir.File("late").c_str(), F_OK), 0);

  // The request still has its 200 ms limit and the result still holds the values of the killed
  // run, so timedOut must be set anew on each call.
  req.argv = {"/bin/sh", "-c", "exit 3"};
  ASSERT_EQ(SpawnProgram(req, &result), 0);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 3);
}

TEST(SpawnProgram, CancelEndsTheProgramAndItsHelpers) {
  testsupport::TempDir dir;
  std::atomic<bool> cancel{false};
  SpawnRequest req;
  req.argv = {"/bin/sh", "-c", "(sleep 1; touch late) & sleep 30"};
  req.workDir = dir.Path();
  req.wait = true;
  req.cancel = &cancel;
  std::thread canceller([&] {
    usleep(200 * 1000);
    cancel = true;
  });
  SpawnResult result;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(SpawnProgram(req, &result), 0);
  canceller.join();
  // Left alone, the shell would wait 30 s for its sleep, so ending within 5 s shows that the flag
  // was noticed while waiting.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(result.timedOut);
  usleep(1300 * 1000);
  EXPECT_NE(access(dir.File("late").c_str(), F_OK), 0);
}

TEST(SpawnProgram, LimitsAndUserOfAConfinedProgram) {
  testsupport::TempDir dir;
  // The program may run as another user, who must be able to enter and use this folder.
  chmod(dir.Path().c_str(), 0777);
  SpawnRequest req;
  req.argv = {"/bin/sh", "-c", "echo $(id -u) $(ulimit -v) $(ulimit -t) $(ulimit -f) $HOME"};
  req.workDir = dir.Path();
  req.wait = true;
  req.stdoutPath = dir.File("out.txt");
  req.runAs = UnprivilegedUser();
  req.limits = {512 << 20, 3, 1 << 20};
  SpawnResult result;
  ASSERT_EQ(SpawnProgram(req, &result), 0);
  // Only root can switch to another user; otherwise the program keeps the user of the test.
  const std::string uid = std::to_string(geteuid() == 0 ? req.runAs->uid : geteuid());
  // The shell reports in its own units: 512 MiB of address space is 524288 KiB, and 1 MiB of file
  // size is 2048 blocks of 512 bytes. HOME is expected to be the working folder.
  EXPECT_EQ(FileText(dir.File("out.txt")), uid + " 524288 3 2048 " + dir.Path() + "\n");
  if (geteuid() == 0) {
    EXPECT_NE(req.runAs->uid, 0u);
  }
  // A program that cannot start as asked reports why.
  req.stdoutPath.clear();
  req.workDir = dir.File("missing");
  EXPECT_EQ(SpawnProgram(req, &result), ENOENT);
}

TEST(SpawnProgram, StandardOutputGoesToANewFile) {
  testsupport::TempDir dir;
  SpawnRequest req;
  req.argv = {"/bin/echo", "out"};
  req.wait = true;
  req.stdoutPath = dir.File("out.txt");
  SpawnResult result;
  ASSERT_EQ(SpawnProgram(req, &result), 0);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(FileText(dir.File("out.txt")), "out\n");
  // An existing file is never overwritten.
  EXPECT_NE(SpawnProgram(req, &result) == 0 ? result.exitCode : -1, 0);
  EXPECT_EQ(FileText(dir.File("out.txt")), "out\n");
}

TEST(FindProgram, PathAndExplicitPaths) {
  EXPECT_EQ(FindProgram("sh").back(), 'h');
  EXPECT_EQ(FindProgram("sh")[0], '/');
  EXPECT_EQ(FindProgram("/bin/sh"), "/bin/sh");
  EXPECT_EQ(FindProgram("no-such-program-anywhere"), "");
  EXPECT_EQ(FindProgram("/etc/passwd"), "");  // not runnable
  EXPECT_EQ(FindProgram(""), "");
}

TEST(IsUrl, Forms) {
  for (const char* yes : {"http://x", "https://a.b/c d", "file:///tmp/x", "mailto:a@b", "svn+ssh://h"})
    EXPECT_TRUE(IsUrl(yes)) << yes;
  for (const char* no : {"/tmp/a", "a:b", "://x", "1http://x", "rel/file", ""}) EXPECT_FALSE(IsUrl(no)) << no;
}

TEST(OpenWithDesktop, TargetIsTheLastArgument) {
  testsupport::TempDir dir;
  SetDesktopOpener({"touch"});
  // Passed bare, the name would be read by touch as options. With "./" in front it creates the
  // file in the given folder, which the end of the test looks for.
  EXPECT_EQ(OpenWithDesktop("-dash-first", dir.Path()), 0);
  EXPECT_EQ(OpenWithDesktop(""), ENOENT);
  SetDesktopOpener({"no-such-opener-anywhere"});
  EXPECT_EQ(OpenWithDesktop(dir.Path()), ENOENT);
  // Puts a usual opener back, since the setting outlives this test.
  SetDesktopOpener({"xdg-open"});
  // The opener may still be running when OpenWithDesktop returns, so this polls for up to 500
  // times 10 ms, which is 5 s.
  for (int i = 0; i < 500 && access(dir.File("-dash-first").c_str(), F_OK) != 0; ++i) usleep(10000);
  EXPECT_EQ(access(dir.File("-dash-first").c_str(), F_OK), 0);  // passed as ./-dash-first
}

}  // namespace
