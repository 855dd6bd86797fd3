// The drive box and the folder list of the chooser and the folder dialog,
// and the folder the dialog answers with.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "postvane/gui/directorylistbox.h"
#include "postvane/gui/dirselform.h"
#include "postvane/gui/drivecombobox.h"
#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;

// Trimming drops any indentation of the rows, so the tests compare bare folder names.
std::vector<std::string> Lines(const TDirectoryListBoxEx& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.count(); ++i) lines.push_back(list.item(i)->text().trimmed().toStdString());
  return lines;
}

TEST(DirectoryListBox, ShowsThePathThenEverySubfolderSortedWithoutCase) {
  testsupport::TempDir dir;
  for (const char* name : {"beta", ".hidden", "Alpha", "gamma"}) fs::create_directory(dir.File(name));
  testsupport::WriteFileText(dir.File("file"), "x");
  fs::create_directory_symlink(dir.File("beta"), dir.File("link"));
  TDirectoryListBoxEx list;
  ASSERT_TRUE(list.SetDirectory(dir.Path() + "/"));
  EXPECT_EQ(list.Directory(), dir.Path());
  std::vector<std::string> lines = Lines(list);
  const std::string leaf = fs::path(dir.Path()).filename().string();
  // The rows between "/" and the leaf depend on where the temporary folder lies, so only the first
  // row and the last five are compared. Those five leave no room for "file" or "link": neither a
  // plain file nor a symlink to a folder gets a row.
  const std::vector<std::string> tail(lines.end() - 5, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{leaf, ".hidden", "Alpha", "beta", "gamma"}));
  EXPECT_EQ(lines.front(), "/");
  EXPECT_EQ(list.currentItem()->text().trimmed().toStdString(), leaf);

  // A double click on a subfolder enters it; a path that is no folder keeps
  // the current one.
  emit list.itemDoubleClicked(list.item(list.count() - 3));
  // The row clicked was the third from the end of .hidden, Alpha, beta, gamma, hence Alpha.
  EXPECT_EQ(list.Directory(), dir.File("Alpha"));
  EXPECT_FALSE(list.SetDirectory(dir.File("file")));
  EXPECT_FALSE(list.SetDirectory(dir.File("missing")));
  EXPECT_EQ(list.Directory(), dir.File("Alpha"));
  // An empty path is accepted and clears the list, unlike a missing folder, which is refused.
  EXPECT_TRUE(list.SetDirectory(""));
  EXPECT_EQ(list.count(), 0);
}

// The folder dialog answers with the highlighted folder, not the one the
// last double click entered.
TEST(DirSelForm, ChoosesTheHighlightedFolder) {
  testsupport::TempDir dir;
  for (const char* name : {"inner", "other"}) fs::create_directory(dir.File(name));
  TDirSelForm form;
  ASSERT_TRUE(form.SetDirectory(dir.Path()));
  EXPECT_EQ(form.Directory(), dir.Path());
  TDirectoryListBoxEx& list = *form.DirList();
  // The rows end with the parent, the folder itself, "inner" and "other", so count - 2 is "inner"
  // and count - 4 the parent.
  list.setCurrentRow(list.count() - 2);  // "inner", highlighted only
  EXPECT_EQ(list.Directory(), dir.Path());
  EXPECT_EQ(form.Directory(), dir.File("inner"));
  list.setCurrentRow(list.count() - 4);  // the parent, on the path
  EXPECT_EQ(form.Directory(), fs::path(dir.Path()).parent_path().string());
  emit list.itemDoubleClicked(list.item(list.count() - 1));  // enters "other"
  EXPECT_EQ(form.Directory(), dir.File("other"));
}

TEST(DriveComboBox, LeavesOutTheKindsItDoesNotShow) {
  const std::vector<Volume> volumes = ParseMountInfo(
      "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "2 1 8:16 / /media/stick rw - vfat /dev/sdb rw\n"
      "3 1 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n"
      "4 1 0:40 / /mnt/share rw - nfs4 server:/export rw\n"
      "5 1 0:21 / /run rw - tmpfs tmpfs rw\n"
      "6 1 0:5 / /proc rw - proc proc rw\n",
      [](unsigned major, unsigned minor) { return major == 8 && minor == 16; });
  TDriveComboBoxEx box;
  box.BuildList(&volumes);
  // Six mounts give five entries, as /proc is of kind Other.
  ASSERT_EQ(box.count(), 5);
  EXPECT_EQ(box.itemText(0).toStdString(), "/ []");
  EXPECT_EQ(box.itemText(1).toStdString(), "/media/stick");
  EXPECT_EQ(box.itemText(3).toStdString(), "/mnt/share: server:/export");
  box.ShowDriveTypeFixed = false;
  box.BuildList(&volumes);
  std::vector<std::string> drives;
  // The item data holds the bare mount point, while the text may carry more, as in "/mnt/share:
  // server:/export".
  for (int i = 0; i < box.count(); ++i) drives.push_back(box.itemData(i).toString().toStdString());
  EXPECT_EQ(drives, (std::vector<std::string>{"/media/stick", "/media/cd", "/mnt/share", "/run"}));
  EXPECT_TRUE(box.SelectDriveOf("/media/cd/sub"));
  EXPECT_EQ(box.Drive(), "/media/cd");
  // "/" was taken out with the fixed drives, so no entry left contains /home/user.
  EXPECT_FALSE(box.SelectDriveOf("/home/user"));
}

TEST(DriveComboBox, ChoosingADriveMovesTheFolderList) {
  testsupport::TempDir dir;
  // The one volume is mounted at the temporary folder, so choosing it leads to a folder that
  // exists.
  const std::vector<Volume> volumes = ParseMountInfo("1 0 8:1 / " + dir.Path() + " rw - ext4 /dev/sda1 rw\n", nullptr);
  TDriveComboBoxEx box;
  TDirectoryListBoxEx list;
  box.SetDirList(&list);
  box.BuildList(&volumes);
  // Qt sends activated for a user's choice, not for a change of index from code, so the test emits
  // it itself.
  emit box.activated(0);
  EXPECT_EQ(list.Directory(), dir.Path());
}

}  // namespace
