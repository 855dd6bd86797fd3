/*
 * Checks the type names, icons and registered type list that QtShellTypes supplies, and the text
 * list of visible windows. Expected names are taken from QMimeDatabase itself, so they follow the
 * installed MIME data and language. GetRegisteredFileTypes takes no provider argument; it works
 * through the global ShellTypes pointer, which its test sets just for the call.
 */
#include "ui/shelltypes_qt.h"

#include <QMimeDatabase>
#include <QWidget>
#include <gtest/gtest.h>

#include <set>

#include "core/buffers.h"
#include "core/fileattr.h"
#include "ui/windowlist.h"

namespace {

// Both QString and u16string hold 16-bit units, so the size carries over unchanged; only the
// pointer type differs.
std::u16string U16(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size()); }

TEST(QtShellTypes, TypeNamesFromTheMimeDatabase) {
  QtShellTypes types;
  QMimeDatabase db;
  struct Case {
    const char16_t* name;
    uint32_t attrs;
    const char* mime;
  } cases[] = {
      {u"notes.txt", faNormal, "text/plain"},
      {u"PHOTO.JPG", faArchive, "image/jpeg"},
      {u"anything.txt", faDirectory, "inode/directory"},  // attributes decide for folders
  };
  for (const Case& c : cases)
    EXPECT_EQ(types.TypeName(c.name, c.attrs), U16(db.mimeTypeForName(c.mime).comment())) << c.mime;
  EXPECT_FALSE(types.TypeName(u"no-extension", faNormal).empty());  // the generic type
}

TEST(QtShellTypes, IconIndexes) {
  QtShellTypes types;
  // Index 0 is the answer for an unknown extension and 1 for a folder.
  EXPECT_EQ(types.IconIndex(u"x.no-such-extension-here", faNormal, true), 0);
  EXPECT_EQ(types.IconIndex(u"dir", faDirectory, true), 1);
  int txt = types.IconIndex(u"a.txt", faNormal, true);
  EXPECT_EQ(types.IconIndex(u"b.TXT", faNormal, false), txt);  // same type, same icon
  EXPECT_GE(txt, 0);
  EXPECT_LT(txt, types.IconCount());
  EXPECT_FALSE(types.Icon(0).isNull());  // the style's file icon when the theme has none
  EXPECT_FALSE(types.Icon(1).isNull());
  // An index far beyond the icon count must still give a usable icon.
  EXPECT_FALSE(types.Icon(9999).isNull());
}

TEST(QtShellTypes, RegisteredFileTypes) {
  QtShellTypes types;
  ShellTypes = &types;
  std::vector<TFileTypeEntry> list;
  GetRegisteredFileTypes(list);
  // Cleared before the first ASSERT, which can leave the test early and would otherwise keep the
  // global pointing at a destroyed local.
  ShellTypes = nullptr;
  ASSERT_GT(list.size(), 50u);
  const std::string textPlain = QMimeDatabase().mimeTypeForName("text/plain").comment().toStdString();
  std::set<std::string> seen;
  bool txtFound = false;
  for (const TFileTypeEntry& e : list) {
    ASSERT_FALSE(e.extensions.empty()) << e.description;
    for (const std::string& ext : e.extensions) {
      EXPECT_TRUE(seen.insert(ext).second) << ext << " listed twice";
      if (ext == ".txt") {
        txtFound = true;
        EXPECT_EQ(e.description, textPlain);
      }
    }
  }
  EXPECT_TRUE(txtFound);
  SortStringList(list, [](const TFileTypeEntry& e) -> const std::string& { return e.description; });
  // Neighbours are compared by the rules of the current locale, and equal descriptions are
  // allowed.
  for (size_t i = 1; i < list.size(); ++i) EXPECT_LE(strcoll(list[i - 1].description.c_str(), list[i].description.c_str()), 0);
}

TEST(WindowList, VisibleTitledWindowsOnly) {
  QWidget shown, hidden, untitled;
  shown.setWindowTitle(QStringLiteral("Recovery test window \u00e9"));
  hidden.setWindowTitle(QStringLiteral("Hidden window"));
  shown.show();
  untitled.show();
  std::string list = GetVisibleWindowList();
  EXPECT_NE(list.find(" Recovery test window \xC3\xA9\r\n"), std::string::npos);
  EXPECT_EQ(list.find("Hidden window"), std::string::npos);
}

}  // namespace
