/*
 * Builds the windows, connects them, and lets the command line act on them through Surface. Start
 * reads the arguments first, then shows the chooser unless a mailbox was read, and translates the
 * windows last, so that a language set by the arguments reaches them all.
 */
#include "postvane/gui/startup.h"

#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

#include "postvane/commandline.h"
#include "postvane/gui/chooseclientform.h"
#include "postvane/gui/directorylistbox.h"
#include "postvane/gui/dirselform.h"
#include "postvane/gui/drivecombobox.h"
#include "postvane/gui/findmailform.h"
#include "postvane/gui/mainform.h"
#include "postvane/gui/qtext.h"
#include "postvane/lang.h"
#include "postvane/programinfo.h"

class PostvaneProgram::Surface : public StartupSurface {
 public:
  explicit Surface(PostvaneProgram& program) : p_(program) {}
  void ShowUsage() override {
    // Calling an empty std::function throws, so a cleared callback skips the message box.
    if (p_.showUsage) p_.showUsage(kUsageText, "Usage");
  }
  void SetLanguage(const std::string& language) override { ::SetLanguage(language); }
  void ShowRemovableOnly() override {
    // Start reads this flag again later to pick the chooser's first folder.
    p_.chooser_->DriveBox()->ShowDriveTypeFixed = false;
    p_.chooser_->DriveBox()->BuildList();
  }
  void AddMailFile(const std::string& path) override { p_.mainForm_->AddMailFile(path); }
  void OpenStores(MailClientType type) override {
    // The tree is built with the current reader from the store list, so the reader must exist, and
    // the files must have been added, before FillFolderTree runs.
    p_.mainForm_->SetMailClientType(static_cast<int>(type));
    p_.mainForm_->SetStartedWithMailbox(true);
    p_.mainForm_->show();
    p_.mainForm_->FillFolderTree();
  }
  void ShowCannotOpen(const std::string& text) override {
    // Also for whoever started the program from a terminal.
    std::fprintf(stderr, "%s\n", text.c_str());
    if (p_.showCannotOpen) p_.showCannotOpen(text);
  }
  void ShowChooserLockedAt(const std::string& folder) override {
    // A folder that cannot be set is only logged; the chooser is still locked and shown.
    if (!p_.chooser_->SetStartDirectory(folder)) LogText("Warning: cannot list the folder: " + folder);
    p_.chooser_->LockLocation();
    p_.chooser_->show();
  }

 private:
  PostvaneProgram& p_;
};

// The main window is created first because the other windows take its pointer. Members are
// destroyed in reverse order, so it also outlives them.
PostvaneProgram::PostvaneProgram()
    : mainForm_(std::make_unique<TMainForm>()),
      chooser_(std::make_unique<TChooseClientForm>(mainForm_.get(), nullptr)),
      findForm_(std::make_unique<TFindMailForm>(mainForm_.get())),
      dirSel_(std::make_unique<TDirSelForm>(mainForm_.get())) {
  showUsage = [](const std::string& text, const std::string& caption) {
    QMessageBox box(QMessageBox::NoIcon, Utf8(caption), Utf8(text), QMessageBox::Ok);
    box.exec();
  };
  showCannotOpen = [](const std::string& text) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kProgramTitle), Utf8(text), QMessageBox::Ok);
    box.exec();
  };
  chooser_->SetFindForm(findForm_.get());
  mainForm_->SetDirSelForm(dirSel_.get());
  mainForm_->showChooser = [this] { chooser_->show(); };
}

PostvaneProgram::~PostvaneProgram() = default;

bool PostvaneProgram::Start(const std::vector<std::string>& args) {
  ::SetLanguage("en");
  Surface surface(*this);
  const CommandLineResult result = ReadCommandLine(args, surface);
  // Leaves before any chooser is shown or any text translated.
  if (result.quit) return false;
  if (!result.mailboxRead) {
    TDriveComboBoxEx* drives = chooser_->DriveBox();
    if (drives->ShowDriveTypeFixed) {
      // The user's home folder stands for the home drive and path.
      const char* home = std::getenv("HOME");
      // Only an absolute path is accepted; with HOME unset, empty or relative, the chooser keeps
      // the folder it already has.
      if (home && home[0] == '/') chooser_->SetStartDirectory(home);
    } else {
      chooser_->DirList()->SetDirectory("");
    }
    chooser_->show();
  }
  mainForm_->TranslateForm();
  chooser_->TranslateForm();
  findForm_->TranslateForm();
  dirSel_->TranslateForm();
  return true;
}
