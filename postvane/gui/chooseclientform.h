// The client chooser: one button per mail client and a drive box with a
// folder list for where to start looking. A button makes the main window
// create that client's reader and runs the search from the chosen folder.
// Closing the chooser ends the program.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "postvane/stores/xtractorfactory.h"

class QLabel;
class QPushButton;
class TDirectoryListBoxEx;
class TDriveComboBoxEx;
class TFindMailForm;
class TMainForm;

class TChooseClientForm : public QWidget {
  Q_OBJECT

 public:
  TChooseClientForm(TMainForm* mainForm, TFindMailForm* findForm, QWidget* parent = nullptr);

  void TranslateForm();

  // The search window the client buttons run (not owned).
  void SetFindForm(TFindMailForm* form) { findForm_ = form; }

  // Sets the folder list's current folder; false (keeping the previous one)
  // when folder is no folder.
  bool SetStartDirectory(const std::string& folder);
  // Locks the drive box and the folder list (disabled, text in silver), so
  // that only a client can be picked.
  void LockLocation();

  // What a client button does: the main window creates the client's reader,
  // the search window takes the client, and the search runs.
  void ClientButtonClick(MailClientType type);
  // Hands the folder list's folder to the search window, hides the chooser,
  // shows the search window and runs the search.
  void StartSearch();

  // Ends the program when the chooser is closed; QuitWhenRunning unless
  // replaced (the tests).
  std::function<void()> endProgram;

  TDriveComboBoxEx* DriveBox() const { return driveBox_; }
  TDirectoryListBoxEx* DirList() const { return dirList_; }
  QPushButton* Button(MailClientType type) const { return buttons_[static_cast<int>(type)]; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  TMainForm* mainForm_;
  TFindMailForm* findForm_;
  QLabel* label1_;
  QLabel* label2_;
  QLabel* image1_;
  QLabel* image2_;
  TDriveComboBoxEx* driveBox_;
  TDirectoryListBoxEx* dirList_;
  QPushButton* buttons_[6];
};
