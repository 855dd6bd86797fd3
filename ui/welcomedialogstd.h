// The standard welcome dialog: recover deleted files or search by name, with
// a help button. The chosen task is remembered and carried out when the user
// has opened a drive.
#pragma once

#include <QDialog>

#include "ui/welcometasks.h"

class QPushButton;
class TOEMIniabstract;

class TWelcomeDialogStd : public QDialog {
  Q_OBJECT

 public:
  // branding decides whether the help button shows (the global branding
  // settings when nullptr; without any it is hidden).
  explicit TWelcomeDialogStd(QWidget* parent = nullptr, TOEMIniabstract* branding = nullptr);

  // Disables the main window, forgets the chosen task and shows the dialog
  // modeless.
  void ShowWelcome();
  // Carries out the chosen task on the drive the user just opened, then
  // forgets it.
  void RunSelectedAction();
  // 0 none, 1 recover deleted files, 2 search by name.
  int Task() const { return task_; }

  // The buttons: each task button remembers its task, hides the dialog and
  // runs the main window's "Open &drive..." command; "Skip" (also Escape)
  // enables the main window and hides the dialog; "Help!" runs the main
  // window's help command.
  void ButtonUndeleteClick() { ChooseTask(wtRecover); }
  void ButtonSearchClick() { ChooseTask(wtSearch); }
  void OKBtnClick();
  void ButtonHelpClick();
  void reject() override { OKBtnClick(); }

  QPushButton* ButtonHelp() const { return buttonHelp_; }

 protected:
  // Enables the main window.
  void closeEvent(QCloseEvent* event) override;

 private:
  void ChooseTask(int task);

  TOEMIniabstract* branding_;
  QPushButton* buttonHelp_;
  int task_ = wtNone;
};
