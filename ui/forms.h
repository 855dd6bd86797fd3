// The windows that start-up creates once and the rest of the program reaches
// through these references. Each is nullptr until start-up creates it, and in
// tests that do not create it; callers check before use.
#pragma once

class TMainForm;
class TDataModule1;
class TSplashDialog;
class TFindDialog;
class TLanguageDialog;
class TWelcomeDialog;
class TWelcomeDialogStd;
class TDriveDlg;
class TAboutDialog;
class TDialogSystemInfo;
class TDriveInfoDialog;
class TItemPropertiesDialog;
class TWizardDialog;

extern TDataModule1* DataModule1;
// The main window; the engine reaches the same object as MainForm
// (core/mainsurface.h).
extern TMainForm* MainWindow;
extern TSplashDialog* SplashDialog;
extern TFindDialog* FindDialog;
extern TLanguageDialog* LanguageDialog;
extern TWelcomeDialog* WelcomeDialog;
extern TWelcomeDialogStd* WelcomeDialogStd;
extern TDriveDlg* DriveDlg;
extern TAboutDialog* AboutDialog;
extern TDialogSystemInfo* DialogSystemInfo;
extern TDriveInfoDialog* DriveInfoDialog;
extern TItemPropertiesDialog* ItemPropertiesDialog;
extern TWizardDialog* WizardDialog;
