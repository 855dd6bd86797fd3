// Starts the built `recovery` program offscreen in a private home, runtime
// and current folder and /dev/shm, and checks that it comes up, keeps a
// second start out, and shuts down cleanly on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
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

// The U3 control block's process id, as the program wrote it into the
// shared memory object at path; 0 when there is none.
uint32_t ShmProcessId(const std::string& path) {
  const std::vector<uint8_t> block = testsupport::ReadFileBytes(path);
  if (block.size() != 264) return 0;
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
  // The program's shared memory and semaphore names are the machine's; the
  // programs started here see a /dev/shm of their own.
  const programtest::PrivateShm shm(root.File("shm.txt"));
  const std::string block = shm.Folder() + "/QZT_ZQV_MEM", event = shm.Folder() + "/sem.QZT_ZQV_EVENT";

  // The log file named in lower case is written in upper case; the session
  // log keeps only what came before the switch.
  Process first(shm.Inside({program, "debugfile", "mylog.txt"}), env, cwd, output);
  ASSERT_GT(first.Pid(), 0);
  ASSERT_TRUE(WaitForText(fileLog, "Recovery: Application.Run", 60s)) << ReadText(output) << ReadText(fileLog);
  EXPECT_EQ(ShmProcessId(block), static_cast<uint32_t>(first.Pid()));

  Process second(shm.Inside({program}), env, cwd, output);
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
  EXPECT_NE(access(block.c_str(), F_OK), 0);
  EXPECT_NE(access(event.c_str(), F_OK), 0);
  EXPECT_NE(access((runtime + "/zqv_instance.lock").c_str(), F_OK), 0);
}

}  // namespace
