/*
 * Defines the shared window pointers, null from the start of the program; the code here neither
 * creates nor deletes a window, so that stays with their users.
 */
#include "ui/forms.h"

TDataModule1* DataModule1 = nullptr;
TMainForm* MainWindow = nullptr;
TSplashDialog* SplashDialog = nullptr;
TFindDialog* FindDialog = nullptr;
TLanguageDialog* LanguageDialog = nullptr;
TWelcomeDialog* WelcomeDialog = nullptr;
TWelcomeDialogStd* WelcomeDialogStd = nullptr;
TDriveDlg* DriveDlg = nullptr;
TAboutDialog* AboutDialog = nullptr;
TDialogSystemInfo* DialogSystemInfo = nullptr;
TDriveInfoDialog* DriveInfoDialog = nullptr;
TItemPropertiesDialog* ItemPropertiesDialog = nullptr;
TWizardDialog* WizardDialog = nullptr;
