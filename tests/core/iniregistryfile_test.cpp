/*
 * Checks a settings store that offers registry-style keys on top of an INI file. The root key and
 * the opened path together name a section, and the typed writes become text values in it. Changes
 * stay in memory until Close or the destructor writes the file, so the tests end a store's scope
 * or close it before they look at the disk. The remaining tests cover failed writes, file
 * ownership under sudo and the names of the root keys.
 */
#include "core/iniregistryfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/support/scopedenv.h"
#include "tests/support/testsupport.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFileText;

TEST(IniRegistryFile, RoundTripOfEveryValueType) {
  TempDir dir;
  // Neither folder exists yet; saving has to create them.
  std::string file = dir.File("sub/folder/reg.ini");
  {
    TIniRegistryFile store(file, true);
    store.SetRootKey(TRootKey::LocalMachine);
    ASSERT_TRUE(store.OpenKey("Software\\Maker\\Product", true));
    EXPECT_EQ(store.Section(), "HKEY_LOCAL_MACHINE\\Software\\Maker\\Product");
    store.WriteBool("On", true);
    store.WriteBool("Off", false);
    store.WriteInteger("Number", -42);
    store.WriteString("Text", "Schrift ä");
    const uint8_t bytes[2] = {0x5F, 0x00};
    // Binary data is stored as two hex digits per byte, giving 5F00 here. With length 0, the next
    // line leaves a value that later counts as not existing.
    store.WriteBinaryData("Binary", bytes, 2);
    store.WriteBinaryData("NoBytes", bytes, 0);
    // Nothing is on disk before the store is closed.
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Settings may be private, so only the owner gets access to the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string text = testsupport::ReadFileText(file);
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\Maker\\Product]"), std::string::npos) << text;
  EXPECT_NE(text.find("Binary=5F00"), std::string::npos) << text;
  EXPECT_NE(text.find("On=1"), std::string::npos) << text;

  // A fresh store has to read everything back from disk, so nothing can come from the memory of
  // the first.
  TIniRegistryFile store(file, true);
  store.SetRootKey(TRootKey::LocalMachine);
  ASSERT_TRUE(store.OpenKey("Software\\Maker\\Product", false));
  EXPECT_TRUE(store.ReadBool("on"));  // value names ignore case
  // The default is the opposite of the stored value, which shows that a stored 0 is not mistaken
  // for a missing one.
  EXPECT_FALSE(store.ReadBool("Off", true));
  EXPECT_EQ(store.ReadInteger("Number"), -42);
  EXPECT_EQ(store.ReadString("Text"), "Schrift ä");
  // Filled with ones so that the 0x00 read back is seen to be written.
  uint8_t back[2] = {1, 1};
  EXPECT_EQ(store.ReadBinaryData("Binary", back, 2), 2u);
  EXPECT_EQ(back[0], 0x5F);
  EXPECT_EQ(back[1], 0x00);
  EXPECT_FALSE(store.ValueExists("NoBytes"));
  // Missing values give the given default (false, 0, empty without one).
  EXPECT_FALSE(store.ReadBool("Missing"));
  EXPECT_TRUE(store.ReadBool("Missing", true));
  EXPECT_EQ(store.ReadInteger("Missing"), 0);
  EXPECT_EQ(store.ReadString("Missing", "x"), "x");
}

TEST(IniRegistryFile, OpenKeyAndBinaryEdges) {
  TempDir dir;
  std::string file = dir.File("reg.ini");
  WriteFileText(file,
                "[HKEY_CURRENT_USER\\Empty]\n"
                "[HKEY_CURRENT_USER\\Full]\nLong=5F00AB\nOdd=5F0\n"
                "[Other]\nKeep=me\n");
  TIniRegistryFile store(file, true);
  // No root key is set, so the store uses HKEY_CURRENT_USER. A section without values counts as
  // missing, just like one that is not in the file, unless creating is allowed.
  EXPECT_FALSE(store.OpenKey("Empty", false));
  EXPECT_FALSE(store.OpenKey("Absent", false));
  EXPECT_TRUE(store.OpenKey("Absent", true));
  ASSERT_TRUE(store.OpenKey("Full", false));
  uint8_t two[2] = {};
  // Data that is too long is refused as a whole, not cut to the buffer.
  EXPECT_EQ(store.ReadBinaryData("Long", two, 2), 0u);  // 3 bytes do not fit
  // "5F0" holds one full pair of digits; the single digit left over is dropped.
  EXPECT_EQ(store.ReadBinaryData("Odd", two, 2), 1u);
  EXPECT_EQ(two[0], 0x5F);
  store.WriteInteger("Added", 7);
  store.Close();
  std::string text = testsupport::ReadFileText(file);
  // Other sections and values survive a write.
  EXPECT_NE(text.find("Keep=me"), std::string::npos) << text;
  EXPECT_NE(text.find("Long=5F00AB"), std::string::npos) << text;
  EXPECT_NE(text.find("Added=7"), std::string::npos) << text;
}

TEST(IniRegistryFile, UnwritableFileRaisesOnCloseAndKeepsTheOldFile) {
  TempDir dir;
  // The target is a folder: the store cannot replace it.
  std::string folder = dir.File("taken");
  std::filesystem::create_directory(folder);
  TIniRegistryFile store(folder, true);
  store.OpenKey("Key", true);
  store.WriteBool("A", true);
  // Close is called directly because it can report the failure by an exception, which could not
  // leave the destructor.
  EXPECT_THROW(store.Close(), std::runtime_error);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // The folder "taken" is the single entry expected.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);  // no temporary left
}

// Run through sudo, the program writes its settings into the real user's
// folder; the file (and the folders it makes there) must stay that user's,
// or their next start without sudo cannot save. Anywhere else (root's own
// home) nothing is given away.
TEST(IniRegistryFile, UnderSudoTheSettingsInTheUsersFolderStayTheUsers) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand files to another user";
  // These numbers need no account on the machine, since chown takes any id.
  constexpr uid_t kUser = 4242;
  constexpr gid_t kGroup = 4343;
  struct Case {
    const char* what;
    // The owner of the home folder decides the outcome: the sudo variables are the same in all
    // cases, yet in root's home the files stay with root.
    uid_t homeOwner;
    bool existing;  // the settings folder and file are already there (the user's)
    uid_t fileOwner;
    gid_t fileGroup;
  } cases[] = {
      {"first save into the user's home", kUser, false, kUser, kGroup},
      {"replacing the user's settings file", kUser, true, kUser, kGroup},
      {"home of root", 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir home;
    ASSERT_EQ(::chown(home.Path().c_str(), c.homeOwner, c.homeOwner == 0 ? 0 : kGroup), 0);
    testsupport::ScopedEnv homeVar("HOME", home.Path());
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    // With no user name set, the new owner has to come from SUDO_UID and SUDO_GID.
    testsupport::ScopedEnv sudoUser("SUDO_USER", nullptr);
    testsupport::ScopedEnv sudoUid("SUDO_UID", std::to_string(kUser));
    testsupport::ScopedEnv sudoGid("SUDO_GID", std::to_string(kGroup));
    const std::string file = DefaultSettingsFile("product");
    // Makes sure the path lies in the temporary home before anything is written, so the test
    // cannot touch real settings.
    ASSERT_EQ(file, home.Path() + "/.config/product/settings.ini");
    if (c.existing) {
      std::filesystem::create_directories(home.Path() + "/.config/product");
      // The test runs as root, so folders it makes belong to root and must be handed over to look
      // like the user's own.
      for (const std::string& path : {home.Path() + "/.config", home.Path() + "/.config/product"})
        ASSERT_EQ(::chown(path.c_str(), kUser, kGroup), 0);
      WriteFileText(file, "[HKEY_CURRENT_USER\\Key]\nOld=1\n");
      ASSERT_EQ(::chown(file.c_str(), kUser, kGroup), 0);
    }
    {
      // The inner scope ends the store, and so writes the file, before the owners are read.
      TIniRegistryFile store(file, true);
      store.OpenKey("Key", true);
      store.WriteInteger("New", 2);
    }
    // The folders are checked as well as the file, because a first save creates them too.
    for (const std::string& path : {home.Path() + "/.config", home.Path() + "/.config/product", file}) {
      SCOPED_TRACE(path);
      struct stat st {};
      ASSERT_EQ(::stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, c.fileOwner);
      EXPECT_EQ(st.st_gid, c.fileGroup);
    }
    EXPECT_NE(testsupport::ReadFileText(file).find("New=2"), std::string::npos);
  }
}

TEST(IniRegistryFile, RootNames) {
  EXPECT_EQ(RootKeyName(TRootKey::ClassesRoot), "HKEY_CLASSES_ROOT");
  EXPECT_EQ(RootKeyName(TRootKey::CurrentUser), "HKEY_CURRENT_USER");
  EXPECT_EQ(RootKeyName(TRootKey::Users), "HKEY_USERS");
  EXPECT_EQ(RootKeyName(TRootKey::CurrentConfig), "HKEY_CURRENT_CONFIG");
  // A root value without a known name gives an empty text and no error.
  EXPECT_EQ(RootKeyName(static_cast<TRootKey>(0x80000004u)), "");
}

}  // namespace
