/*
 * Compares the mount point lookup with the stat program and checks the free space query for
 * plausible values, since the real figures depend on the machine.
 */
#include "platform/diskspace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/testsupport.h"

namespace {

TEST(MountPointOf, AgreesWithStat) {
  testsupport::TempDir dir;
  for (const std::string& path : {dir.Path(), std::string("/proc/self"), std::string("/"), std::string("/usr/bin")}) {
    std::string want;
    ASSERT_EQ(testsupport::Run({"stat", "-c", "%m", path}, &want), 0);
    // stat ends its output with a line break, which is cut off before comparing.
    want.erase(want.find_last_not_of('\n') + 1);
    EXPECT_EQ(MountPointOf(path), want) << path;
  }
}

TEST(MountPointOf, MissingPartsAndRelativePaths) {
  testsupport::TempDir dir;
  const std::string mount = MountPointOf(dir.Path());
  // Missing parts are passed over, so the answer is that of the existing folder above.
  EXPECT_EQ(MountPointOf(dir.File("a/b/c")), mount);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  EXPECT_EQ(MountPointOf("relative/name"), mount);
  // The working folder belongs to the whole process, so it is restored for later tests.
  ASSERT_EQ(chdir(cwd), 0);
}

TEST(FreeDiskBytes, CallerShareIsAtMostAllFree) {
  testsupport::TempDir dir;
  int64_t caller = FreeDiskBytes(dir.Path(), true), all = FreeDiskBytes(dir.Path(), false);
  EXPECT_GE(caller, 0);
  EXPECT_LE(caller, all);
  EXPECT_EQ(FreeDiskBytes(dir.File("missing"), true), -1);
}

}  // namespace
