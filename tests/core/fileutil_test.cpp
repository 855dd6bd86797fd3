/*
 * Runs the file helpers against real files and folders and compares the results with what the test
 * set up, or with the tools touch and df. The fixture gives every test its own temporary folder
 * and a fixed time zone. Paths go in as UTF-16 and are turned back into UTF-8 for comparison. The
 * helpers that make unique names create the file or folder as well, so the order of calls within a
 * test decides which number comes next.
 */
#include "core/fileutil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/datetime.h"
#include "core/textconv.h"
#include "platform/folders.h"
#include "tests/support/testsupport.h"

namespace {

using testsupport::U16;

class FileUtilTest : public ::testing::Test {
 protected:
  // File ages are compared as local time, so the zone must not depend on the machine. tzset makes
  // the C library take up the changed TZ.
  void SetUp() override {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  testsupport::TempDir dir;
};

// A folder is not a file here: its size is -1, as for a missing path, and EraseFileW refuses it.
TEST_F(FileUtilTest, ExistenceSizeAndErase) {
  testsupport::WriteFileText(dir.File("f.txt"), "12345");
  std::filesystem::create_directory(dir.File("sub"));
  struct Case {
    std::string path;
    bool file, folder;
    int64_t size;
  } cases[] = {
      {dir.File("f.txt"), true, false, 5},
      {dir.File("sub"), false, true, -1},
      {dir.File("missing"), false, false, -1},
      {"", false, false, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileExistsW(U16(c.path)), c.file) << c.path;
    EXPECT_EQ(DirectoryExistsW(U16(c.path)), c.folder) << c.path;
    EXPECT_EQ(FileSizeW(U16(c.path)), c.size) << c.path;
  }
  EXPECT_TRUE(EraseFileW(U16(dir.File("f.txt"))));
  EXPECT_FALSE(FileExistsW(U16(dir.File("f.txt"))));
  EXPECT_FALSE(EraseFileW(U16(dir.File("f.txt"))));
  EXPECT_FALSE(EraseFileW(U16(dir.File("sub"))));
}

// The age packs year - 1980, month and day above hour, minute and half seconds: 2021 gives 41 and
// 17 seconds give 8. The year has seven bits, so dates before 1980 or after 2107 yield -1. The
// first case lies just after the hour that Berlin skips in spring.
TEST_F(FileUtilTest, FileAgeFromTouch) {
  struct Case {
    const char* when;
    int32_t want;  // date << 16 | time, or -1
  } cases[] = {
      {"2021-03-28 03:30:17", (41 << 9 | 3 << 5 | 28) << 16 | (3 << 11 | 30 << 5 | 8)},
      {"1980-01-01 00:00:00", (0 << 9 | 1 << 5 | 1) << 16},
      {"1979-12-31 23:59:59", -1},
      {"2108-01-01 00:00:00", -1},
  };
  const std::string f = dir.File("aged");
  testsupport::WriteFileText(f, "x");
  for (const Case& c : cases) {
    ASSERT_EQ(testsupport::Run({"touch", "-d", c.when, f}), 0);
    EXPECT_EQ(FileAgeW(U16(f)), c.want) << c.when;
  }
  EXPECT_EQ(FileAgeW(U16(dir.Path())), -1);
  EXPECT_EQ(FileAgeW(U16(dir.File("missing"))), -1);
}

// The number goes before the last extension, starting at 0: a0.txt is a file and a1.txt a folder,
// so a.txt becomes a2.txt. The dot in "out.d" is not taken for an extension. The rows depend on
// each other and must keep their order.
TEST_F(FileUtilTest, UniqueFileNames) {
  std::filesystem::create_directory(dir.File("out.d"));
  std::filesystem::create_directory(dir.File("a1.txt"));  // a folder in the way counts as taken
  testsupport::WriteFileText(dir.File("a0.txt"), "taken");
  struct Case {
    std::string in, out;
  } cases[] = {
      {dir.File("a.txt"), dir.File("a2.txt")},
      {dir.File("a.txt"), dir.File("a3.txt")},  // the previous call made a2.txt
      {dir.File("out.d/readme"), dir.File("out.d/readme0")},
      {dir.File("out.d/x.tar.gz"), dir.File("out.d/x.tar0.gz")},
  };
  for (const Case& c : cases) {
    std::u16string path = U16(c.in);
    // The path is both input and result.
    ASSERT_TRUE(GetUniqueFileNameW(path)) << c.in;
    EXPECT_EQ(Utf16ToUtf8(path), c.out);
    EXPECT_EQ(FileSizeW(path), 0);  // made, empty, for the caller to fill
  }
  // When the folder is missing the call fails and must leave the caller's path as it was.
  std::u16string noFolder = U16(dir.File("missing/a.txt"));
  EXPECT_FALSE(GetUniqueFileNameW(noFolder));
  EXPECT_EQ(noFolder, U16(dir.File("missing/a.txt")));
}

TEST_F(FileUtilTest, UniqueDirectories) {
  std::filesystem::create_directory(dir.File("d0"));
  testsupport::WriteFileText(dir.File("d1"), "a file in the way");
  // The trailing slash is dropped before the number is added, so the result lies beside d0 and d1
  // and not inside a folder d.
  std::u16string path = U16(dir.File("d/"));
  ASSERT_TRUE(GetUniqueDirectoryW(path));
  EXPECT_EQ(Utf16ToUtf8(path), dir.File("d2"));
  EXPECT_TRUE(DirectoryExistsW(path));
  for (const char16_t* refused : {u"", u"/", u"/ab", u"abc"}) {
    std::u16string p = refused;
    EXPECT_FALSE(GetUniqueDirectoryW(p)) << Utf16ToUtf8(refused);
    EXPECT_EQ(p, refused);
  }
  std::u16string noParent = U16(dir.File("missing/d"));
  EXPECT_FALSE(GetUniqueDirectoryW(noParent));
}

// The names REC0 and REC1 can be expected only while the private folder holds no such files yet.
TEST_F(FileUtilTest, UniqueTempFilesInPrivateFolder) {
  std::u16string a = GetUniqueTempFileNameW(u".TXT");
  std::u16string b = GetUniqueTempFileNameW(u".TXT");
  ASSERT_FALSE(a.empty());
  const std::string folder = PrivateTempFolder();
  EXPECT_EQ(Utf16ToUtf8(a), folder + "/REC0.TXT");
  EXPECT_EQ(Utf16ToUtf8(b), folder + "/REC1.TXT");
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  // Only the owner may enter the folder or read the file, whatever else the temporary directory
  // allows.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(Utf16ToUtf8(a).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A suffix that would lead out of the private folder gives an empty name.
  EXPECT_TRUE(GetUniqueTempFileNameW(u"/../x").empty());
  RemovePrivateTempFolder();
}

TEST_F(FileUtilTest, FreeSpaceAgreesWithDf) {
  if (!testsupport::HaveProgram("df")) GTEST_SKIP() << "df is not installed";
  std::string out;
  ASSERT_EQ(testsupport::Run({"df", "-B1", "--output=avail", dir.Path()}, &out), 0);
  // The output is a heading line followed by the number of bytes, so parsing starts after the
  // first line break.
  const int64_t df = std::stoll(out.substr(out.find('\n') + 1));
  const int64_t ours = GetFreeDiskSpace(dir.Path());
  // Other processes write meanwhile: allow 64 MiB either way.
  EXPECT_NEAR(static_cast<double>(ours), static_cast<double>(df), 64.0 * 1024 * 1024);
  // A path that cannot be examined counts as having no space; there is no separate error value.
  EXPECT_EQ(GetFreeDiskSpace(dir.File("missing/x")), 0);
  EXPECT_EQ(GetFreeDiskSpace(""), 0);
}

TEST(SpecialFolders, KnownIdsOnly) {
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_PERSONAL), DocumentsFolder());
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_DESKTOPDIRECTORY), DesktopFolder());
  EXPECT_EQ(GetSpecialFolderPath(0x1A), "");
}

}  // namespace
