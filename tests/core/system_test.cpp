// The small system queries: process list, U3 environment, administrator test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/admin.h"
#include "core/processlist.h"
#include "core/u3.h"
#include "tests/support/scopedenv.h"
#include "tests/support/testsupport.h"

namespace {

// The expected order is by number: sorted as text, "10" and "300" would come before "5".
TEST(ProcessList, FormatsFourPerLine) {
  testsupport::TempDir proc;
  const std::pair<const char*, const char*> procs[] = {
      {"10", "ten"}, {"2", "two"}, {"300", "a-name-longer-than-twenty"}, {"7", "seven"}, {"5", "five"}};
  for (auto [pid, name] : procs) {
    std::filesystem::create_directory(proc.File(pid));
    testsupport::WriteFileText(proc.File(std::string(pid) + "/comm"), std::string(name) + "\n");
  }
  std::filesystem::create_directory(proc.File("self"));  // not a process number
  std::filesystem::create_directory(proc.File("99"));    // ended: no comm
  // Pads a name to 20 characters after one blank. The subtraction is unsigned and would wrap for a
  // longer name, so the long one is written out below.
  auto cell = [](const std::string& name) { return " " + name + std::string(20 - name.size(), ' '); };
  // The fifth name opens a second line, is cut to 20 characters, and no line break follows it.
  EXPECT_EQ(GetProcessListFrom(proc.Path()),
            cell("two") + cell("five") + cell("seven") + cell("ten") + "\r\n" + " a-name-longer-than-t");
}

TEST(ProcessList, Failures) {
  testsupport::TempDir empty;
  // A folder without processes and a folder that cannot be opened give different messages.
  EXPECT_EQ(GetProcessListFrom(empty.Path()), "Error retrieving first process.");
  EXPECT_EQ(GetProcessListFrom(empty.File("missing")), "Error retrieving processes snapshot.");
  EXPECT_NE(GetProcessList().find("core_tests"), std::string::npos);
}

TEST(U3, EnvironmentVariables) {
  struct Case {
    const char* flag;
    const char* path;
    bool available;
    const char* folder;
  } cases[] = {
      {"1", "/media/u3/data", true, "/media/u3/data"},
      {"", "/media/u3/data", false, ""},
      {nullptr, "/media/u3/data", false, ""},
      {"yes", nullptr, true, ""},
  };
  // The flag decides alone: "yes" serves as well as "1", an empty flag counts as unset, and
  // without it the path is withheld even though it is set. A missing path leaves the folder empty
  // but the device available.
  for (const Case& c : cases) {
    testsupport::ScopedEnv flag("U3_IS_DEVICE_AVAILABLE", c.flag), path("U3_APP_DATA_PATH", c.path);
    TU3Info info = ReadU3Info();
    EXPECT_EQ(info.available, c.available);
    EXPECT_EQ(info.appDataPath, c.folder);
  }
}

TEST(Admin, RootIsAdministrator) {
  if (geteuid() != 0) GTEST_SKIP() << "not running as root";
  EXPECT_TRUE(IsAdmin());
}

}  // namespace
