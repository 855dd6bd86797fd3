/*
 * Checks how the user's folders and the private temporary folder are found. The lookups work on an
 * XdgEnvironment, either filled in by hand or taken from the process environment, so the tests
 * change variables through scoped objects that go out of scope with the test. The private folder
 * is state that lasts between calls, so its test removes it before the first call and after the
 * last.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/scopedenv.h"
#include "tests/support/testsupport.h"

namespace {

TEST(XdgUserDir, ParsesUserDirsFile) {
  testsupport::TempDir dir;
  testsupport::WriteFileText(dir.File("user-dirs.dirs"),
                             "# comment\n"
                             "XDG_DOCUMENTS_DIR=\"$HOME/Eigene Dateien\"\n"
                             "XDG_DESKTOP_DIR=\"/abs/desk/\"\n"
                             "XDG_MUSIC_DIR=\"relative/not/allowed\"\n"
                             "XDG_VIDEOS_DIR=\"$HOMEX/wrong\"\n"
                             "  XDG_PICTURES_DIR=\"$HOME/Pic \\\"q\\\"\"\n");
  // The slash at the end of the home folder must not show in the results, so DOCUMENTS gives
  // "/home/u/Eigene Dateien" and not a doubled slash.
  XdgEnvironment env{"/home/u/", dir.Path()};
  struct Case {
    const char* key;
    const char* want;
  } cases[] = {
      {"DOCUMENTS", "/home/u/Eigene Dateien"}, {"DESKTOP", "/abs/desk"}, {"MUSIC", "/home/u"},
      {"VIDEOS", "/home/u"},                   {"PICTURES", "/home/u/Pic \"q\""}, {"DOWNLOAD", "/home/u"},
  };
  for (const Case& c : cases) EXPECT_EQ(XdgUserDir(c.key, env), c.want) << c.key;
  XdgEnvironment noFile{"/home/u", dir.File("missing")};
  // Without the file only the desktop gets a subfolder of its own; other keys fall back to the
  // home folder itself.
  EXPECT_EQ(XdgUserDir("DESKTOP", noFile), "/home/u/Desktop");
  EXPECT_EQ(XdgUserDir("DOCUMENTS", noFile), "/home/u");
}

TEST(CurrentXdgEnvironment, SudoUsesTheRealUser) {
  if (geteuid() != 0) GTEST_SKIP() << "only root runs through sudo";
  testsupport::ScopedEnv home("HOME", "/root"), config("XDG_CONFIG_HOME", "/root/.cfg"), sudo("SUDO_USER", "nobody");
  XdgEnvironment env = CurrentXdgEnvironment();
  EXPECT_EQ(env.home, "/nonexistent");  // nobody's home in the password file
  EXPECT_EQ(env.configHome, "/nonexistent/.config");
  testsupport::ScopedEnv unknown("SUDO_USER", "no-such-user-here");
  env = CurrentXdgEnvironment();
  EXPECT_EQ(env.home, "/root");
  EXPECT_EQ(env.configHome, "/root/.cfg");
}

TEST(PrivateTempFolder, PrivateStableAndRenewed) {
  testsupport::TempDir base;
  testsupport::ScopedEnv tmp("TMPDIR", base.Path());
  // A folder kept from an earlier call would lie outside the TMPDIR set above and fail the prefix
  // check.
  RemovePrivateTempFolder();
  const std::string a = PrivateTempFolder();
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a.rfind(base.Path() + "/recovery-", 0), 0u);
  EXPECT_EQ(PrivateTempFolder(), a);
  struct stat st;
  ASSERT_EQ(stat(a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // With a file inside, a plain rmdir would fail, so the removal has to take the contents too.
  testsupport::WriteFileText(a + "/f", "x");
  RemovePrivateTempFolder();
  EXPECT_FALSE(std::filesystem::exists(a));
  const std::string b = PrivateTempFolder();
  EXPECT_NE(b, a);
  RemovePrivateTempFolder();
}

}  // namespace
