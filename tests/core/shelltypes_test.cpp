/*
 * Checks file type names, icon numbers and the list of registered types against a fake provider.
 * The functions reach the provider through the global pointer ShellTypes, so a test sets it before
 * calling them, and with a null pointer they give empty or zero results.
 */
#include "core/shelltypes.h"

#include <gtest/gtest.h>

#include "core/fileattr.h"

namespace {

class FakeTypes : public IShellTypes {
 public:
  // The directory flag is tested before the name. The size test keeps the subtraction from
  // wrapping on short names. The 100 letters are longer than the 80 the caller keeps, so the cut
  // can be seen.
  std::u16string TypeName(const std::u16string& name, uint32_t attrs) override {
    if (attrs & faDirectory) return u"Folder";
    return name.size() > 4 && name.substr(name.size() - 4) == u".txt" ? std::u16string(100, u'T') : u"";
  }
  int IconIndex(const std::u16string&, uint32_t attrs, bool) override { return attrs & faDirectory ? 1 : 7; }
  // Descriptions repeat with others in between, so grouping cannot rely on neighbours. "noext" has
  // no dot and ".x" no description; neither reaches the list.
  std::vector<std::pair<std::string, std::string>> RegisteredExtensions() override {
    return {{".txt", "Text"}, {".jpg", "Picture"}, {".log", "Text"}, {".png", "Picture"},
            {"noext", "Broken"}, {".x", ""}, {".htm", "Web page"}};
  }
};

class ShellTypesTest : public ::testing::Test {
 protected:
  // The pointer refers to a member of this fixture, so it has to be cleared before the fixture is
  // destroyed.
  void TearDown() override { ShellTypes = nullptr; }
  FakeTypes fake;
};

TEST_F(ShellTypesTest, WithoutProviderNothingIsKnown) {
  // Starts with old text to show that a failed lookup clears it.
  std::u16string name = u"old";
  EXPECT_FALSE(GetFileTypeName(u"a.txt", faNormal, name));
  EXPECT_TRUE(name.empty());
  EXPECT_EQ(GetSystemIconIndex("a.txt", faNormal, true), 0);
  std::vector<TFileTypeEntry> list;
  GetRegisteredFileTypes(list);
  EXPECT_TRUE(list.empty());
}

TEST_F(ShellTypesTest, NamesAreCutAndIconsPassed) {
  ShellTypes = &fake;
  std::u16string name;
  EXPECT_TRUE(GetFileTypeName(u"a.txt", faNormal, name));
  EXPECT_EQ(name.size(), 80u);
  EXPECT_TRUE(GetFileTypeName(u"x", faDirectory, name));
  EXPECT_EQ(name, u"Folder");
  EXPECT_FALSE(GetFileTypeName(u"a.bin", faNormal, name));
  EXPECT_EQ(GetSystemIconIndex("a", faDirectory, true), 1);
  EXPECT_EQ(GetSystemIconIndex("a", faNormal, false), 7);
}

// An entry already in the list is kept and extended: .htm joins .html under "Web page". New groups
// follow in the order their description first appears.
TEST_F(ShellTypesTest, RegisteredTypesGroupByDescription) {
  ShellTypes = &fake;
  std::vector<TFileTypeEntry> list{{"Web page", {".html"}}};
  GetRegisteredFileTypes(list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].description, "Web page");
  EXPECT_EQ(list[0].extensions, (std::vector<std::string>{".html", ".htm"}));
  EXPECT_EQ(list[1].description, "Text");
  EXPECT_EQ(list[1].extensions, (std::vector<std::string>{".txt", ".log"}));
  EXPECT_EQ(list[2].description, "Picture");
  EXPECT_EQ(list[2].extensions, (std::vector<std::string>{".jpg", ".png"}));
}

}  // namespace
