#include "ui/dialoggallery.h"

#include <QApplication>
#include <QCheckBox>
#include <QTimer>

#include "core/oemini.h"
#include "core/statusdlg.h"
#include "core/translate.h"
#include "engine/devices/device.h"
#include "ui/aboutdialog.h"
#include "ui/badsectorwindow.h"
#include "ui/cdrangewindow.h"
#include "ui/clusterrangewindow.h"
#include "ui/drivedialog.h"
#include "ui/driveinfodialog.h"
#include "ui/exitdialog.h"
#include "ui/fatselectwindow.h"
#include "ui/finddialog.h"
#include "ui/inputwindow.h"
#include "ui/int64spinbox.h"
#include "ui/itempropertiesdialog.h"
#include "ui/languagedialog.h"
#include "ui/optionsdialog.h"
#include "ui/retryabortignorewindow.h"
#include "ui/sectorrangewindow.h"
#include "ui/splashdialog.h"
#include "ui/statuswindow.h"
#include "ui/systeminfodialog.h"
#include "ui/translatewidgets.h"
#include "ui/welcomedialog.h"
#include "ui/welcomedialogstd.h"
#include "ui/wipereportwindow.h"
#include "ui/wizarddialog.h"

namespace {

using Visit = std::function<void(QWidget&, const char*)>;

// Translates the dialog, shows it and hands it to visit.
void Show(QWidget& dialog, const char* name, const Visit& visit) {
  TranslateComponent(&dialog);
  dialog.show();
  QApplication::processEvents();
  visit(dialog, name);
  dialog.hide();
}

// A sector range window with the range of a lost-drive search of a 1 GiB
// disk, its end shown.
void ShowRange(QDialog& window, const char* name, const Visit& visit) {
  for (TInt64SpinBox* edit : window.findChildren<TInt64SpinBox*>()) {
    edit->SetRange(0, 2097151);
    edit->SetText(QStringLiteral("2097151"));
  }
  Show(window, name, visit);
}

// A dialog made with its default arguments, shown as Show does.
template <class Dialog>
void ShowNew(const char* name, const Visit& visit) {
  Dialog dialog;
  Show(dialog, name, visit);
}

void VisitStartDialogs(TOEMIni& branding, const std::string& programFolder, const Visit& visit) {
  {
    TSplashDialog splash(nullptr, &branding, programFolder);
    splash.show();
    QApplication::processEvents();
    visit(splash, "splash");
  }
  {
    TWelcomeDialog welcome(nullptr, &branding);
    Show(welcome, "welcome", visit);
  }
  {
    TWelcomeDialogStd welcome(nullptr, &branding);
    Show(welcome, "welcomestd", visit);
  }
  {
    // The language dialog fills its list when it is run, modally.
    TLanguageDialog language(nullptr, &branding);
    TranslateComponent(&language);
    QTimer::singleShot(0, &language, [&] {
      visit(language, "language");
      language.reject();
    });
    language.ChooseLanguage();
  }
}

void VisitDriveAndFind(TOEMIni& branding, const Visit& visit) {
  {
    TDriveDlg drive(nullptr, &branding);
    TranslateComponent(&drive);
    drive.ShowDialog(true);
    QApplication::processEvents();
    visit(drive, "drivedlg");
    drive.hide();
  }
  TFindDialog find(nullptr, &branding);
  TranslateComponent(&find);
  find.FormActivate();
  Show(find, "find", visit);
  find.ButtonSearchOptionsClick();
  for (const char* box : {"CheckBoxType", "CheckBoxSize", "CheckBoxDate"})
    if (auto* check = find.findChild<QCheckBox*>(QString::fromLatin1(box))) check->setChecked(true);
  find.UpdateOptionControls();
  Show(find, "find-options", visit);
}

void VisitInfoDialogs(TOEMIni& branding, const Visit& visit) {
  {
    TAboutDialog about(nullptr, &branding);
    Show(about, "about", visit);
  }
  ShowNew<TDialogSystemInfo>("sysinfo", visit);
  {
    TDriveInfoDialog driveInfo;
    TDevice disk;
    disk.Name = u"Disk 1 (/dev/sdb, 465.8 GB, WDC WD5000AAKX-001CA0)";
    disk.Cylinders = 60801;
    disk.Heads = 255;
    disk.SectorsPerTrack = 63;
    disk.TotalSec = 976773168;
    driveInfo.Fill(disk);
    Show(driveInfo, "driveinfo", visit);
  }
  {
    TItemPropertiesDialog properties;
    properties.Values.Name = u"report.doc";
    properties.Values.Size = 24576;
    properties.Values.Cluster = 1234;
    properties.Prepare(true, true, false);
    Show(properties, "itemproperties", visit);
  }
}

void VisitCommandDialogs(TOEMIni& branding, const Visit& visit) {
  ShowNew<TWizardDialog>("wizard", visit);
  {
    TWipeform wipe;
    wipe.AddLine(u"/media/usb/old/letter.doc");
    wipe.AddLine(u"/media/usb/old");
    Show(wipe, "wipereport", visit);
  }
  ShowNew<TBadSecDialog>("badsectors", visit);
  ShowNew<TFormExitApp>("exit", visit);
  {
    TOptionsDialog options(nullptr, &branding);
    Show(options, "options", visit);
  }
  {
    TStatusDialog status;
    TStatusWindow window(status);
    status.Init(Translate("Retrieving existing files & directories"), u"", Translate("Please wait..."), u"", u"",
                true, true, true);
    Show(window, "status", visit);
  }
}

void VisitScanDialogs(const Visit& visit) {
  ShowNew<TClusterRangeWindow>("clusterrange", visit);
  {
    TSectorRangeWindow sectorRange;
    ShowRange(sectorRange, "sectorrange", visit);
  }
  {
    TCDRangeWindow cdRange;
    ShowRange(cdRange, "cdrange", visit);
  }
  ShowNew<TInputWindow>("input", visit);
  ShowNew<TRetryAbortIgnoreWindow>("retryabortignore", visit);
  ShowNew<TFATSelectWindow>("fatselect", visit);
}

}  // namespace

void VisitDialogs(TOEMIni& branding, const std::string& programFolder, const Visit& visit) {
  VisitStartDialogs(branding, programFolder, visit);
  VisitDriveAndFind(branding, visit);
  VisitInfoDialogs(branding, visit);
  VisitCommandDialogs(branding, visit);
  VisitScanDialogs(visit);
}
