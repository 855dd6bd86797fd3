/*
 * Passes the main window's requests on to the program's dialogs and to Qt. Most dialogs are
 * long-lived objects behind pointers that may be null, and a null one turns the request into a
 * no-op or a "false" answer; the print and save dialogs are built for one call and gone
 * afterwards. Results travel back through reference parameters, written after the user confirmed.
 * The drive dialog is the exception: showing it returns no drive, which is fetched later by a
 * separate call.
 */
#include "ui/mainformservices.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>

#include "core/admin.h"
#include "ui/aboutdialog.h"
#include "ui/driveinfodialog.h"
#include "platform/folders.h"
#include "ui/dialogsw.h"
#include "ui/drivedialog.h"
#include "ui/finddialog.h"
#include "ui/forms.h"
#include "ui/itempropertiesdialog.h"
#include "ui/languagedialog.h"
#include "ui/systeminfodialog.h"
#include "ui/userlangid.h"
#include "ui/viewerdialog.h"
#include "ui/welcomedialog.h"
#include "ui/welcomedialogstd.h"

bool TProgramServices::ChooseLanguage(int& index) {
  if (!LanguageDialog || !LanguageDialog->ChooseLanguage()) return false;
  // Written only after a choice, so a cancelled dialog leaves the caller's index as it was.
  index = LanguageDialog->LanguageIndex();
  return true;
}

void TProgramServices::ShowWelcome() {
  if (WelcomeDialog) WelcomeDialog->ShowWelcome();
}

void TProgramServices::ShowWelcomeStd() {
  if (WelcomeDialogStd) WelcomeDialogStd->ShowWelcome();
}

bool TProgramServices::ShowFind(TCustomDrive* drive) {
  if (!FindDialog) return false;
  FindDialog->ShowForDrive(drive);
  return true;
}

bool TProgramServices::ShowDriveDialog(bool showLostDrivePanel) {
  if (!DriveDlg) return false;
  DriveDlg->ShowDialog(showLostDrivePanel);
  return true;
}

TCustomDrive* TProgramServices::ChosenDrive() { return DriveDlg ? DriveDlg->ChosenDrive() : nullptr; }

bool TProgramServices::IsAdministrator() { return IsAdmin(); }

// Qt names the locale as language_COUNTRY. A German system gives "de_DE", whose Windows id is
// 1031: primary language 7 plus sub-language 1 shifted above the low 10 bits, 1 * 1024 + 7.
int32_t TProgramServices::UserDefaultLangID() { return LangIDFromLocaleName(QLocale::system().name().toStdString()); }

void TProgramServices::EndProgram() {
  // Queued, because QCoreApplication::exit has no effect before the event loop runs. The request
  // waits for the loop, and the handler that made the call can finish first.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

bool TProgramServices::ViewFile(TViewMode mode, TStream& stream, const std::u16string& name) {
  if (!ViewerDialog) return false;
  switch (mode) {
    case TViewMode::Text: return ViewerDialog->ViewAsText(stream, name);
    case TViewMode::Hex: return ViewerDialog->ViewAsHex(stream, name);
    case TViewMode::File: break;
  }
  return ViewerDialog->View(stream, name);
}

void TProgramServices::ShowAbout() {
  if (AboutDialog) AboutDialog->ShowAbout();
}

void TProgramServices::ShowSystemInfo() {
  if (DialogSystemInfo) DialogSystemInfo->ShowSystemInfo();
}

void TProgramServices::ShowDeviceInfo(TDevice* device) {
  if (DriveInfoDialog) DriveInfoDialog->ShowDeviceInfo(device);
}

bool TProgramServices::EditProperties(TItemProperties& values) {
  if (!ItemPropertiesDialog) return false;
  // The dialog edits its own copy. The caller's values are overwritten only after OK, which keeps
  // them unchanged on Cancel.
  ItemPropertiesDialog->Values = values;
  if (!ItemPropertiesDialog->EditProperties()) return false;
  values = ItemPropertiesDialog->Values;
  return true;
}

bool TProgramServices::ChoosePrinter(QPrinter& printer) {
  // The dialog works on the caller's printer object, so the settings the user accepts are already
  // in it on return.
  QPrintDialog dialog(&printer, QApplication::activeWindow());
  return dialog.exec() == QDialog::Accepted;
}

std::string TProgramServices::ChooseSaveFile(const std::u16string& title, const std::u16string& filter,
                                             const std::u16string& defaultExt, const std::string& fileName) {
  TSaveDialogW dialog(QApplication::activeWindow());
  dialog.Title = title;
  dialog.SetFilter(filter);
  dialog.DefaultExt = defaultExt;
  dialog.SetFileName(fileName);
  dialog.SetInitialDir(DocumentsFolder());
  // An accepted dialog without a file counts as cancelled, which also keeps front() from being
  // called on an empty list.
  if (!dialog.Execute() || dialog.Files().empty()) return {};
  return dialog.Files().front();
}
