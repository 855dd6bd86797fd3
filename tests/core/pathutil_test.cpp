/*
 * Checks the path and file name helpers, largely as tables of input and expected result. They
 * cover splitting a path, shortening it for display, making a name valid, recognising mail stores,
 * narrowing to 8-bit and finding the mount point. Texts are compared as UTF-8 where a readable
 * failure message matters.
 */
#include "core/pathutil.h"

#include <gtest/gtest.h>

#include "core/textconv.h"
#include "tests/support/testsupport.h"

namespace {

std::string U8(const std::u16string& s) { return Utf16ToUtf8(s); }

TEST(PathParts, Table) {
  // The extension begins at the last dot of the name, dot included, so a.tar.gz gives .gz. Dots in
  // folders do not count: /out.d/readme has none. For .profile the whole name is the extension and
  // nothing is left before it.
  struct Case {
    const char16_t* path;
    const char* name;
    const char* nameNoExt;
    const char* folder;
    const char* ext;
  } cases[] = {
      {u"/out/a.txt", "a.txt", "a", "/out/", ".txt"},
      {u"/out.d/readme", "readme", "readme", "/out.d/", ""},
      {u"a.tar.gz", "a.tar.gz", "a.tar", "", ".gz"},
      {u"/dir/", "", "", "/dir/", ""},
      {u"name.", "name.", "name", "", "."},
      {u".profile", ".profile", "", "", ".profile"},
      {u"", "", "", "", ""},
      {u"a\\b.c", "a\\b.c", "a\\b", "", ".c"},  // "\" is an ordinary character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.path));
    EXPECT_EQ(U8(ExtractFileNameW(c.path)), c.name);
    EXPECT_EQ(U8(ExtractFileNameNoExtW(c.path)), c.nameNoExt);
    EXPECT_EQ(U8(ExtractFilePathW(c.path)), c.folder);
    EXPECT_EQ(U8(ExtractFileExtW(c.path)), c.ext);
  }
}

TEST(PathParts, TrailingSlash) {
  EXPECT_EQ(IncludeTrailingBackslashW(u""), u"/");
  EXPECT_EQ(IncludeTrailingBackslashW(u"/a"), u"/a/");
  EXPECT_EQ(IncludeTrailingBackslashW(u"/a/"), u"/a/");
}

TEST(ShortenPath, Table) {
  struct Case {
    const char16_t* path;
    size_t max;
    const char16_t* want;
  } cases[] = {
      {u"/home/user/docs/file.txt", 29, u"/home/user/docs/file.txt"},  // length 24 + 5 fits
      {u"/home/user/docs/file.txt", 28, u"/.../user/docs/file.txt"},
      {u"/home/user/docs/file.txt", 18, u"/.../docs/file.txt"},
      {u"/home/user/docs/file.txt", 13, u"/.../file.txt"},
      {u"/home/user/docs/file.txt", 5, u"/.../file.txt"},  // the last cut is taken even when too long
      {u"/file-with-a-long-name.txt", 5, u"/file-with-a-long-name.txt"},  // one "/" only
      {u"no-separator-at-all", 3, u"no-separator-at-all"},
      {u"rel/a/b/c", 7, u"rel/.../c"},
  };
  for (const Case& c : cases) EXPECT_EQ(U8(ShortenPath(c.path, c.max)), U8(c.want)) << U8(c.path) << " " << c.max;
}

TEST(ReplaceInvalidFileNameChars, Table) {
  struct Case {
    std::u16string in;
    const char16_t* out;
    int count;
  } cases[] = {
      {u"a:b?c", u"a_b_c", 2},
      {u"<>|\"*\\/", u"_______", 7},
      {std::u16string(u"a\0b", 3), u"a_b", 1},
      {u"tab\there\x1f", u"tab_here_", 2},
      {u"", u"_", 1},
      {u".", u"_", 1},
      {u"..", u"__", 2},
      {u"...", u"...", 0},
      {u"..a", u"..a", 0},
      {u"\u00e9t\u00e9 \u65e5\u672c.txt", u"\u00e9t\u00e9 \u65e5\u672c.txt", 0},
      {u"\x7f", u"\x7f", 0},
      {u"\u00e9:\u65e5?.\x01", u"\u00e9_\u65e5_._", 3},
      {u"a\xd800:b", u"a\xd800_b", 1},
  };
  for (const Case& c : cases) {
    std::u16string name = c.in;
    EXPECT_EQ(ReplaceInvalidFileNameChars(name), c.count) << U8(c.in);
    EXPECT_EQ(name, c.out) << U8(c.in);
    // The same name appended to a path in UTF-8.
    std::string path = "dir/";
    // Must give the same name as replacing first and converting afterwards. The "/" already in
    // path stays, since only the appended part is cleaned.
    AppendSafeFileNameUtf8(path, c.in);
    EXPECT_EQ(path, "dir/" + U8(c.out)) << U8(c.in);
  }
}

TEST(IsMailStoreFile, Extensions) {
  // The extension is compared without case, and a bare dot at the end counts as a mail store as
  // well.
  for (const char* yes : {"inbox.dbx", "Outlook.PST", "a.Mbx", "x.bmf", "mail.eml", "name.", "/f.d/in.DBX"})
    EXPECT_TRUE(IsMailStoreFile(yes)) << yes;
  for (const char* no : {"inbox", "inbox.dbx2", "a.txt", "", "/mail.eml/readme", ".dbxx"})
    EXPECT_FALSE(IsMailStoreFile(no)) << no;
}

TEST(ReplaceWideChar, EveryOccurrence) { EXPECT_EQ(ReplaceWideChar(u"a/b/c", u'/', u'\\'), u"a\\b\\c"); }

TEST(WideToAnsiStr, CutsAtCharacterBoundary) {
  EXPECT_EQ(WideToAnsiStr(u"\u00e9t\u00e9"), "\xC3\xA9t\xC3\xA9");
  // The result holds at most 499 bytes. With 498 used, é would need bytes 499 and 500, so it is
  // left out whole.
  EXPECT_EQ(WideToAnsiStr(std::u16string(600, u'x')).size(), 499u);
  // 498 ASCII bytes and then a two-byte character: it does not fit whole.
  std::u16string s(498, u'x');
  s += u"\u00e9\u00e9";
  EXPECT_EQ(WideToAnsiStr(s), std::string(498, 'x'));
}

TEST(GetDriveRoot, MountPointOfPath) {
  EXPECT_EQ(GetDriveRoot(u""), u"");
  EXPECT_EQ(GetDriveRoot(u"/proc/self/status"), u"/proc/");
  testsupport::TempDir dir;
  std::string mount;
  // stat prints the mount point followed by a line break. The break is removed and a slash added,
  // except for "/", which already ends in one.
  ASSERT_EQ(testsupport::Run({"stat", "-c", "%m", dir.Path()}, &mount), 0);
  mount.erase(mount.find_last_not_of('\n') + 1);
  if (mount.back() != '/') mount += '/';
  EXPECT_EQ(U8(GetDriveRoot(Utf8ToUtf16(dir.Path()))), mount);
  // A path that does not exist yet is on the file system of its nearest folder.
  EXPECT_EQ(U8(GetDriveRoot(Utf8ToUtf16(dir.File("not/yet/there.txt")))), mount);
}

}  // namespace
