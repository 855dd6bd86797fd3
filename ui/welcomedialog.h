// The welcome dialog: the main tasks (recover deleted files, search by name,
// search deleted e-mails) as big buttons.
#pragma once

#include <QDialog>

class TWelcomeDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TWelcomeDialog(QWidget* parent = nullptr);

  // Disables the main window, forgets the chosen task and shows the dialog
  // modeless.
  void ShowWelcome();
  // Carries out the chosen task on the drive the user just opened, then
  // forgets it.
  void RunSelectedAction();
  // 0 none, 1 recover deleted files, 2 search by name, 3 e-mails.
  int Task() const { return task_; }

 private:
  int task_ = 0;
};
