/*
 * Builds the data module, the main window and the dialogs, and takes them down again. Create
 * stores most windows in global pointers and keeps three objects in unique_ptr members, publishing
 * two of those through sinks. Destroy clears each sink before it frees the object behind it, and
 * passes the global pointers to Free. Because every step of Destroy accepts null, it also cleans
 * up after a Create that stopped halfway.
 */
#include "ui/startupforms.h"

#include "core/debugbox.h"
#include "core/mainsurface.h"
#include "core/options.h"
#include "core/prompts.h"
#include "core/statusdlg.h"
#include "ui/aboutdialog.h"
#include "core/wipereport.h"
#include "ui/badsectorwindow.h"
#include "ui/datamodule.h"
#include "ui/driveinfodialog.h"
#include "ui/drivedialog.h"
#include "ui/exitdialog.h"
#include "ui/finddialog.h"
#include "ui/itempropertiesdialog.h"
#include "ui/forms.h"
#include "ui/languagedialog.h"
#include "ui/mainform.h"
#include "ui/optionsdialog.h"
#include "ui/qtprompts.h"
#include "ui/statuswindow.h"
#include "ui/systeminfodialog.h"
#include "ui/viewerdialog.h"
#include "ui/welcomedialog.h"
#include "ui/welcomedialogstd.h"
#include "ui/wipereportwindow.h"
#include "ui/wizarddialog.h"

namespace {

void LogClass(const char* name) { DebugOutputTimed(name, 3); }

// Deletes the window a global reference points to and clears the reference.
template <class T>
void Free(T*& global) {
  // The global is cleared before the delete, so code that runs during the destructor sees null and
  // not a window that is half gone.
  T* p = global;
  global = nullptr;
  delete p;
}

}  // namespace

TStartupForms::TStartupForms() = default;

TStartupForms::~TStartupForms() { Destroy(); }

void TStartupForms::Create() {
  // The data module comes before every window and is freed after all of them, so it exists
  // throughout their lives.
  DataModule1 = new TDataModule1();
  MainWindow = new TMainForm();
  // A second pointer to the same window. Destroy only clears it and deletes the object once,
  // through MainWindow.
  MainForm = MainWindow;
  // Every window's class name is logged at its place in the order; windows
  // made where they are first used, or together with others, are logged
  // there as well.
  LogClass("TAboutDialog");
  AboutDialog = new TAboutDialog();
  LogClass("TWizardDialog");
  WizardDialog = new TWizardDialog();
  // The progress dialog blocks the wizard as it blocks the main window.
  StatusDialog.EnableOtherWindows = [](bool enabled) {
    if (WizardDialog) WizardDialog->setEnabled(enabled);
  };
  LogClass("TBadSecDialog");
  BadSecDialog = new TBadSecDialog();
  LogClass("TRetryAbortIgnoreDlg");
  prompts_ = std::make_unique<TQtPrompts>();
  // The sink does not own the object; prompts_ does. It must therefore be cleared before prompts_
  // is reset.
  PromptSink = prompts_.get();
  LogClass("TWelcomeDialog");
  WelcomeDialog = new TWelcomeDialog();
  LogClass("TWelcomeDialogStd");
  WelcomeDialogStd = new TWelcomeDialogStd();
  LogClass("TDriveDlg");
  DriveDlg = new TDriveDlg();
  LogClass("TInputForm");
  LogClass("TStatusDialog");
  // The window registers itself as the view of the global StatusDialog and signs off in its
  // destructor, so no pointer needs setting here.
  statusWindow_ = std::make_unique<TStatusWindow>(StatusDialog);
  LogClass("TSecDlgCD");
  LogClass("TClusterDialog");
  LogClass("TDialogSystemInfo");
  DialogSystemInfo = new TDialogSystemInfo();
  LogClass("TOptionsDialog");
  optionsDialog_ = std::make_unique<TOptionsDialog>();
  OptionsDialogSink = optionsDialog_.get();
  // The find dialog steps the splash window's bar while it is made.
  LogClass("TFindDialog");
  FindDialog = new TFindDialog();
  LogClass("TDriveInfoDialog");
  DriveInfoDialog = new TDriveInfoDialog();
  LogClass("TViewerDialog");
  ViewerDialog = new TViewerDialog();
  LogClass("TFATSelectDialog");
  LogClass("TItemPropertiesDialog");
  ItemPropertiesDialog = new TItemPropertiesDialog();
  LogClass("TLanguageDialog");
  LanguageDialog = new TLanguageDialog();
  LogClass("TFormExitApp");
  FormExitApp = new TFormExitApp();
  LogClass("TDirSelectDialog");
  LogClass("TWipeform");
  // It is given the main window, so Destroy frees it while the main window still exists.
  Wipeform = new TWipeform(MainWindow);
  WipeReport = Wipeform;
  LogClass("TSectorDialog");
}

void TStartupForms::Destroy() {
  // WipeReport and Wipeform are the same object, so the first is only cleared and the delete
  // happens once.
  WipeReport = nullptr;
  Free(Wipeform);
  Free(FormExitApp);
  Free(BadSecDialog);
  Free(ItemPropertiesDialog);
  Free(DriveInfoDialog);
  Free(DialogSystemInfo);
  Free(AboutDialog);
  Free(ViewerDialog);
  Free(LanguageDialog);
  Free(FindDialog);
  OptionsDialogSink = nullptr;
  optionsDialog_.reset();
  statusWindow_.reset();
  Free(DriveDlg);
  Free(WelcomeDialogStd);
  Free(WelcomeDialog);
  PromptSink = nullptr;
  prompts_.reset();
  StatusDialog.EnableOtherWindows = nullptr;
  Free(WizardDialog);
  MainForm = nullptr;
  Free(MainWindow);
  Free(DataModule1);
}
