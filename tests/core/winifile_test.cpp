/*
 * Checks that TWideMemIniFile reads INI text alike from UTF-8 and both UTF-16 byte orders, and
 * that its two ways of reading keep apart. ReadString, ReadInteger and ReadBool answer from the
 * content loaded by the constructor, while ReadStringDirect goes back to the file on disk under
 * NT. The fixture puts small files into a temporary directory of its own, and the tests then
 * rewrite, delete or lengthen them after loading, so that the answer shows which source was used.
 */
#include "core/winifile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/osflags.h"
#include "core/textconv.h"
#include "tests/support/testsupport.h"

namespace {

// One language-file-like text with ASCII and non-ASCII content, starting
// with a UTF-8 signature right before the first section; iconv turns the
// signature into FF FE or FE FF.
const char kSource[] =
    "\xEF\xBB\xBF"
    "[languageinfo]\r\n"
    "dname = Deutsch\r\n"
    "  Native Name   =   Español ελληνικά 日本語  \r\n"
    "charsetvalue=0x1F\r\n"
    "letters=abc\r\n"
    "[content]\r\n"
    "s0=Open\r\n"
    "d0=Öffnen\r\n"
    "s0=Second\r\n";

class WideIniFileTest : public ::testing::Test {
 protected:
  // The OS family is state outside the fixture, so a test that sets Win9x would otherwise change
  // how direct reads work in the tests after it.
  void TearDown() override { SetOsFamily(OsFamily::NT); }

  // Writes kSource in the given encoding; "UTF-8" keeps it as it is.
  std::string MakeFile(const std::string& encoding) {
    std::string src = dir.File("source.ini");
    testsupport::WriteFileText(src, kSource);
    if (encoding == "UTF-8") return src;
    std::string out;
    // An empty path stands for a failed conversion; the caller asserts on it before opening
    // anything.
    if (testsupport::Run({"iconv", "-f", "UTF-8", "-t", encoding, src}, &out) != 0) return {};
    std::string path = dir.File(encoding + ".ini");
    testsupport::WriteFileText(path, out);
    return path;
  }

  testsupport::TempDir dir;
};

TEST_F(WideIniFileTest, EveryEncodingGivesTheSameValues) {
  if (!testsupport::HaveProgram("iconv")) GTEST_SKIP() << "iconv is not installed";
  for (const char* encoding : {"UTF-8", "UTF-16LE", "UTF-16BE"}) {
    SCOPED_TRACE(encoding);
    std::string path = MakeFile(encoding);
    ASSERT_FALSE(path.empty());
    if (std::string(encoding) != "UTF-8") {
      auto bytes = testsupport::ReadFileBytes(path);
      ASSERT_GE(bytes.size(), 2u);
      EXPECT_EQ(bytes[0], std::string(encoding) == "UTF-16LE" ? 0xFF : 0xFE);
    }
    TWideMemIniFile ini(path);
    // The names are asked for in another case than the file has, and the blanks around "Native
    // Name" and its value must be gone.
    EXPECT_EQ(ini.ReadString(u"LANGUAGEINFO", u"DName", u"-"), u"Deutsch");
    EXPECT_EQ(ini.ReadString(u"languageinfo", u"native name", u"-"), u"Español ελληνικά 日本語");
    // 0x1F is read as hexadecimal, 16 + 15 = 31. "abc" is no number, so the next read gives its
    // default of 1.
    EXPECT_EQ(ini.ReadInteger(u"languageinfo", u"charsetvalue", 1), 31);
    EXPECT_EQ(ini.ReadInteger(u"languageinfo", u"letters", 1), 1);
    EXPECT_TRUE(ini.ReadBool(u"languageinfo", u"charsetvalue", false));
    // The section has s0 twice; the first one, "Open", wins over "Second".
    EXPECT_EQ(ini.ReadString(u"content", u"s0", u"-"), u"Open");
    EXPECT_EQ(ini.ReadString(u"content", u"d0", u"-"), u"Öffnen");
    // The direct read applies the same rules to the file on disk.
    EXPECT_EQ(ini.ReadStringDirect(u"content", u"d0", u"-"), u"Öffnen");
    EXPECT_EQ(ini.ReadStringDirect(u"Content", u"S0", u"-"), u"Open");
  }
}

TEST_F(WideIniFileTest, KeysBeforeTheFirstSectionAreNotFound) {
  std::string path = dir.File("orphan.ini");
  testsupport::WriteFileText(path, "orphan=1\n[s]\nk=2\n");
  TWideMemIniFile ini(path);
  EXPECT_EQ(ini.ReadSections(), std::vector<std::u16string>{u"s"});
  EXPECT_EQ(ini.ReadSectionValues(u"s"), std::vector<std::u16string>{u"k=2"});
  EXPECT_EQ(ini.ReadStringDirect(u"s", u"orphan", u"-"), u"-");
}

TEST_F(WideIniFileTest, MissingFileOrEmptyNameGivesEmptyIni) {
  // The three names are an empty one, a file that does not exist and a directory.
  for (const std::string& name : {std::string(), dir.File("nope.ini"), dir.Path()}) {
    TWideMemIniFile ini(name);
    EXPECT_TRUE(ini.ReadSections().empty()) << name;
    EXPECT_EQ(ini.ReadString(u"a", u"b", u"def"), u"def");
    EXPECT_EQ(ini.ReadStringDirect(u"a", u"b", u"def"), u"def");
  }
}

TEST_F(WideIniFileTest, DirectReadSeesTheFileAsItIsNow) {
  std::string path = dir.File("lang.ini");
  testsupport::WriteFileText(path, "[content]\ns0=one\n");
  TWideMemIniFile ini(path);
  EXPECT_EQ(ini.ReadStringDirect(u"content", u"s0", u"-"), u"one");
  // Same size, written at once: the time stamps may not move.
  testsupport::WriteFileText(path, "[content]\ns0=two\n");
  EXPECT_EQ(ini.ReadStringDirect(u"content", u"s0", u"-"), u"two");
  EXPECT_EQ(ini.ReadString(u"content", u"s0", u"-"), u"one") << "the loaded content stays";
  ASSERT_EQ(unlink(path.c_str()), 0);
  EXPECT_EQ(ini.ReadStringDirect(u"content", u"s0", u"-"), u"-");
}

TEST_F(WideIniFileTest, DirectReadCutsAt4095Characters) {
  std::string path = dir.File("long.ini");
  testsupport::WriteFileText(path, "[s]\nlong=" + std::string(5000, 'x') + "\n");
  TWideMemIniFile ini(path);
  EXPECT_EQ(ini.ReadString(u"s", u"long", u"").size(), 5000u);
  EXPECT_EQ(ini.ReadStringDirect(u"s", u"long", u""), std::u16string(4095, u'x'));
  // The limit holds for the default as well: 5000 characters of "d" come back as 4095.
  EXPECT_EQ(ini.ReadStringDirect(u"s", u"missing", std::u16string(5000, u'd')).size(), 4095u);
}

TEST_F(WideIniFileTest, DirectReadOnWin9xUsesLoadedContent) {
  std::string path = dir.File("lang.ini");
  testsupport::WriteFileText(path, "[content]\ns0=one\n");
  TWideMemIniFile ini(path);
  testsupport::WriteFileText(path, "[content]\ns0=changed\n");
  // The switch comes after the file was rewritten, so "one" can only come from the loaded content.
  SetOsFamily(OsFamily::Win9x);
  EXPECT_EQ(ini.ReadStringDirect(u"content", u"s0", u"-"), u"one");
}

}  // namespace
