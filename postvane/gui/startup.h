// The start of postvane: its four windows, the command line acting on them
// and the window shown first.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TChooseClientForm;
class TDirSelForm;
class TFindMailForm;
class TMainForm;

class PostvaneProgram {
 public:
  // Creates the main window, the client chooser, the search window and the
  // folder dialog, in that order, all hidden.
  PostvaneProgram();
  ~PostvaneProgram();
  PostvaneProgram(const PostvaneProgram&) = delete;
  PostvaneProgram& operator=(const PostvaneProgram&) = delete;

  // Reads args (without the program name), shows the first window and puts
  // the windows' texts into the language. Returns false when the program is
  // to end at once (after "/?", or a "-mailbox" file of no known kind); the
  // message loop is then not run.
  bool Start(const std::vector<std::string>& args);

  TMainForm& MainForm() const { return *mainForm_; }
  TChooseClientForm& Chooser() const { return *chooser_; }
  TFindMailForm& FindForm() const { return *findForm_; }
  TDirSelForm& DirSel() const { return *dirSel_; }

  // The message box of "/?"; its text and caption (replaced by the tests).
  std::function<void(const std::string& text, const std::string& caption)> showUsage;
  // The message box that says why a "-mailbox" file cannot be opened
  // (replaced by the tests).
  std::function<void(const std::string& text)> showCannotOpen;

 private:
  class Surface;

  std::unique_ptr<TMainForm> mainForm_;
  std::unique_ptr<TChooseClientForm> chooser_;
  std::unique_ptr<TFindMailForm> findForm_;
  std::unique_ptr<TDirSelForm> dirSel_;
};
