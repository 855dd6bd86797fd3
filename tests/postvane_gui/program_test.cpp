// The built postvane in the program folder, started as `recovery` starts it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/testsupport.h"

namespace {

const std::string kProgram = std::string(TEST_APP_DIR) + "/postvane";

TEST(PostvaneProgram, LivesInTheProgramFolder) {
  struct stat st;
  ASSERT_EQ(stat(kProgram.c_str(), &st), 0) << kProgram;
  EXPECT_TRUE(S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR));
}

TEST(PostvaneProgram, FileOfAnotherKindEndsItAtOnce) {
  testsupport::TempDir dir;
  testsupport::WriteFileText(dir.File("notes.txt"), "x");
  EXPECT_EQ(testsupport::Run({"timeout", "20", kProgram, "-lang", "en", "-mailbox", dir.File("notes.txt")}), 0);
}

}  // namespace
