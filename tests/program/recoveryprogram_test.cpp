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

#include "tests/program/programprocess.h"
#include "tests/support/testsupport.h"

namespace {

using namespace std::chrono_literals;
using programtest::Process;
using programtest::ReadText;
using programtest::WaitForText;

bool ShmExists(const char* name) {
  int fd = shm_open(name, O_RDONLY, 0);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

uint32_t ShmProcessId(const char* name) {
  int fd = shm_open(name, O_RDONLY, 0);
  if (fd < 0) return 0;
  uint8_t block[264] = {};
  ssize_t n = pread(fd, block, sizeof block, 0);
  close(fd);
  if (n != static_cast<ssize_t>(sizeof block)) return 0;
  return block[132] | block[133] << 8 | block[134] << 16 | static_cast<uint32_t>(block[135]) << 24;
}

TEST(RecoveryProgram, StartsKeepsSecondStartOutAndEndsOnSigterm) {
  const std::string program = std::string(TEST_APP_DIR) + "/recovery";
  if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "no program at " << program;
  testsupport::TempDir root;
  const std::string runtime = root.File("runtime"), cwd = root.File("cwd");
  ASSERT_EQ(mkdir(cwd.c_str(), 0700), 0);
  const std::map<std::string, std::string> env = programtest::FreshUserEnvironment(root.Path());
  const std::string output = root.File("output.txt");
  const std::string sessionLog = cwd + "/zqv_session_log.txt", fileLog = cwd + "/MYLOG.TXT";

  // The log file named in lower case is written in upper case; the session
  // log keeps only what came before the switch.
  Process first({program, "debugfile", "mylog.txt"}, env, cwd, output);
  ASSERT_GT(first.Pid(), 0);
  ASSERT_TRUE(WaitForText(fileLog, "Recovery: Application.Run", 60s)) << ReadText(output) << ReadText(fileLog);
  EXPECT_EQ(ShmProcessId("/QZT_ZQV_MEM"), static_cast<uint32_t>(first.Pid()));

  Process second({program}, env, cwd, output);
  EXPECT_EQ(second.WaitExit(30s), 0) << "the second start did not end at once";
  EXPECT_NE(ReadText(sessionLog).find("Recovery: Debug file created"), std::string::npos)
      << "the second start emptied the running instance's log";

  ASSERT_EQ(kill(first.Pid(), SIGTERM), 0);
  const int status = first.WaitExit(60s);
  ASSERT_TRUE(WIFEXITED(status)) << status << ReadText(output);
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadText(output);

  const std::string session = ReadText(sessionLog), log = ReadText(fileLog);
  EXPECT_NE(session.find("Recovery: Checking command line parameters (2 params)"), std::string::npos) << session;
  EXPECT_EQ(session.find("Recovery: InitOEMSystem"), std::string::npos) << session;
  for (const char* line : {"Recovery: InitOEMSystem", "Recovery: creating all forms", "TFindDialog",
                           "Recovery: DoneOEMSystem", "Recovery: free remaining instances"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  // Every window of the program is made (and logged) in its order.
  size_t at = log.find("Recovery: creating all forms");
  for (const char* name :
       {"TAboutDialog", "TWizardDialog", "TBadSecDialog", "TRetryAbortIgnoreDlg", "TWelcomeDialog",
        "TWelcomeDialogStd", "TDriveDlg", "TInputForm", "TStatusDialog", "TSecDlgCD", "TClusterDialog",
        "TDialogSystemInfo", "TOptionsDialog", "TFindDialog", "TDriveInfoDialog", "TViewerDialog", "TFATSelectDialog",
        "TItemPropertiesDialog", "TLanguageDialog", "TFormExitApp", "TDirSelectDialog", "TWipeform", "TSectorDialog"}) {
    at = at == std::string::npos ? at : log.find("\n" + std::string(name) + " ", at);
    EXPECT_NE(at, std::string::npos) << name << " missing or out of order\n" << log;
  }
  EXPECT_FALSE(ShmExists("/QZT_ZQV_MEM"));
  EXPECT_EQ(sem_open("/QZT_ZQV_EVENT", 0), SEM_FAILED);
  EXPECT_NE(access((runtime + "/zqv_instance.lock").c_str(), F_OK), 0);
}

}  // namespace
