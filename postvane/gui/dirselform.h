// The folder dialog in which the main window asks where to save: a drive box
// linked to a folder list, "OK" and "Cancel".
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;
class TDirectoryListBoxEx;
class TDriveComboBoxEx;

class TDirSelForm : public QDialog {
  Q_OBJECT

 public:
  explicit TDirSelForm(QWidget* parent = nullptr);

  // Puts the window's texts into the current language.
  void TranslateForm();

  // Sets the folder list's current folder (and the drive box to its
  // volume); false when folder is no folder.
  bool SetDirectory(const std::string& folder);
  // The chosen folder: the folder list's highlighted folder.
  std::string Directory() const;

  TDriveComboBoxEx* DriveBox() const { return driveBox_; }
  TDirectoryListBoxEx* DirList() const { return dirList_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  QLabel* label1_;
  TDriveComboBoxEx* driveBox_;
  TDirectoryListBoxEx* dirList_;
  QPushButton* ok_;
  QPushButton* cancel_;
};
