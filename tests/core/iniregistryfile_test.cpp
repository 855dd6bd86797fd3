#include "core/iniregistryfile.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/support/testsupport.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFileText;

std::string ReadText(const std::string& path) {
  std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(IniRegistryFile, RoundTripOfEveryValueType) {
  TempDir dir;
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
    store.WriteBinaryData("Binary", bytes, 2);
    store.WriteBinaryData("NoBytes", bytes, 0);
    // Nothing is on disk before the store is closed.
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string text = ReadText(file);
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\Maker\\Product]"), std::string::npos) << text;
  EXPECT_NE(text.find("Binary=5F00"), std::string::npos) << text;
  EXPECT_NE(text.find("On=1"), std::string::npos) << text;

  TIniRegistryFile store(file, true);
  store.SetRootKey(TRootKey::LocalMachine);
  ASSERT_TRUE(store.OpenKey("Software\\Maker\\Product", false));
  EXPECT_TRUE(store.ReadBool("on"));  // value names ignore case
  EXPECT_FALSE(store.ReadBool("Off", true));
  EXPECT_EQ(store.ReadInteger("Number"), -42);
  EXPECT_EQ(store.ReadString("Text"), "Schrift ä");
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
  EXPECT_FALSE(store.OpenKey("Empty", false));
  EXPECT_FALSE(store.OpenKey("Absent", false));
  EXPECT_TRUE(store.OpenKey("Absent", true));
  ASSERT_TRUE(store.OpenKey("Full", false));
  uint8_t two[2] = {};
  EXPECT_EQ(store.ReadBinaryData("Long", two, 2), 0u);  // 3 bytes do not fit
  EXPECT_EQ(store.ReadBinaryData("Odd", two, 2), 1u);
  EXPECT_EQ(two[0], 0x5F);
  store.WriteInteger("Added", 7);
  store.Close();
  std::string text = ReadText(file);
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
  EXPECT_THROW(store.Close(), std::runtime_error);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);  // no temporary left
}

TEST(IniRegistryFile, RootNames) {
  EXPECT_EQ(RootKeyName(TRootKey::ClassesRoot), "HKEY_CLASSES_ROOT");
  EXPECT_EQ(RootKeyName(TRootKey::CurrentUser), "HKEY_CURRENT_USER");
  EXPECT_EQ(RootKeyName(TRootKey::Users), "HKEY_USERS");
  EXPECT_EQ(RootKeyName(TRootKey::CurrentConfig), "HKEY_CURRENT_CONFIG");
  EXPECT_EQ(RootKeyName(static_cast<TRootKey>(0x80000004u)), "");
}

}  // namespace
