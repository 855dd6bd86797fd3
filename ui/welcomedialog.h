// The welcome dialog: the main tasks (recover deleted files, search by name,
// search deleted e-mails) as big buttons. The chosen task is remembered and
// carried out when the user has opened a drive.
#pragma once

#include <QDialog>

#include "ui/welcometasks.h"

class QPushButton;
class QWidget;
class TOEMIniabstract;

class TWelcomeDialog : public QDialog {
  Q_OBJECT

 public:
  // branding gives the mail-store reader's name (the global branding
  // settings when nullptr).
  explicit TWelcomeDialog(QWidget* parent = nullptr, TOEMIniabstract* branding = nullptr);

  // Disables the main window, forgets the chosen task and shows the dialog
  // modeless.
  void ShowWelcome();
  // Carries out the chosen task on the drive the user just opened, then
  // forgets it.
  void RunSelectedAction();
  // 0 none, 1 recover deleted files, 2 search by name, 3 e-mails.
  int Task() const { return task_; }
  // Replaces how the mail-store reader is started (tests).
  void SetProgramStarter(TProgramStarter start) { start_ = std::move(start); }

  // The buttons: each task button remembers its task, hides the dialog and
  // runs the main window's "Open &drive..." command; Cancel hides it.
  void ButtonUndeleteClick() { ChooseTask(wtRecover); }
  void ButtonSearchClick() { ChooseTask(wtSearch); }
  void ButtonEmailClick() { ChooseTask(wtEmail); }
  void CancelBtnClick() { hide(); }

  QWidget* Panel1() const { return panel1_; }
  QPushButton* ButtonEmail() const { return buttonEmail_; }

 protected:
  // Enables the main window.
  void hideEvent(QHideEvent* event) override;

 private:
  void ChooseTask(int task);

  TOEMIniabstract* branding_;
  TProgramStarter start_ = StartProgramShown;
  QWidget* panel1_;
  QPushButton* buttonEmail_;
  int task_ = wtNone;
};
