// The exit dialog: when the branding asks for it, closing the program first
// offers to reboot or shut down the computer. OK starts the chosen command
// of the branding settings (without a shell); F10 lets the program close
// without either; Cancel keeps it running.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QRadioButton;
class TOEMIniabstract;

// The words of a command text (separated by blanks); no shell rules apply.
std::vector<std::string> SplitCommandWords(const std::string& command);

class TFormExitApp : public QDialog {
  Q_OBJECT

 public:
  explicit TFormExitApp(QWidget* parent = nullptr);

  // Shows the dialog; true when the program may close: F10 was pressed, or
  // OK started the reboot or shutdown command.
  bool Execute();

  // Where the commands are read (nullptr: the built-in defaults).
  TOEMIniabstract* Branding = nullptr;
  // Starts a program with its arguments; true when it started. By default
  // the launcher, without waiting.
  std::function<bool(const std::vector<std::string>& argv)> StartCommand;

  // The key handling of the window: F10 closes it (as Cancel) and marks it.
  bool FormShortCut(int key);
  bool F10Pressed() const { return f10Pressed_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QRadioButton* reboot_;
  QRadioButton* shutdown_;
  bool f10Pressed_ = false;
};

// The program's exit dialog; nullptr until start-up creates it.
extern TFormExitApp* FormExitApp;
