/*
 * Opens dialogs one after the other with sample data and calls a visitor while each is on the
 * screen. Most are built in a scope of their own and passed to Show, which translates, shows,
 * visits and hides them. The splash, drive and language dialogs are shown in their own ways, the
 * last one from inside its modal loop. The viewer reaches Show through its overridden ShowModal,
 * once for each page.
 */
#include "ui/dialoggallery.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <string>
#include <vector>

#include "core/oemini.h"
#include "core/statusdlg.h"
#include "core/stream.h"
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
#include "ui/viewerdialog.h"
#include "ui/welcomedialog.h"
#include "ui/welcomedialogstd.h"
#include "ui/wipereportwindow.h"
#include "ui/wizarddialog.h"

namespace {

using Visit = std::function<void(QWidget&, const char*)>;

// Translates the dialog, shows it and hands it to visit.
void Show(QWidget& dialog, const char* name, const Visit& visit) {
  // Translated before it is shown, so that the first layout already measures the translated texts.
  TranslateComponent(&dialog);
  dialog.show();
  // Lets the waiting show, layout and paint events run; without this the visitor could meet a
  // window that is not laid out or painted yet.
  QApplication::processEvents();
  visit(dialog, name);
  dialog.hide();
}

// A sector range window with the range of a lost-drive search of a 1 GiB
// disk, its end shown.
void ShowRange(QDialog& window, const char* name, const Visit& visit) {
  // 1 GiB holds 1073741824 / 512 = 2097152 sectors, numbered from 0, so the last is 2097151. Each
  // spin box found gets this number as its text, whichever end of the range it edits.
  for (TInt64SpinBox* edit : window.findChildren<TInt64SpinBox*>()) {
    edit->SetRange(0, 2097151);
    edit->SetText(QStringLiteral("2097151"));
  }
  Show(window, name, visit);
}

// A dialog made with its default arguments, shown as Show does.
template <class Dialog>
void ShowNew(const char* name, const Visit& visit) {
  // The dialog lives on this function's stack, so a visitor must not keep the reference it is
  // given.
  Dialog dialog;
  Show(dialog, name, visit);
}

void VisitStartDialogs(TOEMIni& branding, const std::string& programFolder, const Visit& visit) {
  {
    // Shown without Show, so TranslateComponent is not run on the splash. Leaving the scope closes
    // it.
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
    // The timer can only fire once ChooseLanguage below runs its event loop, and by then the list
    // is filled. The reject ends that loop; without it the gallery would wait here for a user.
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
    // ShowDialog brings up the window itself and returns while it is open, so the event pass, the
    // visit and the hiding done by Show are repeated here.
    drive.ShowDialog(true);
    QApplication::processEvents();
    visit(drive, "drivedlg");
    drive.hide();
  }
  // One dialog serves two visits, first as it opens and then with its search options, so the
  // second visit starts from the state the first one left.
  TFindDialog find(nullptr, &branding);
  TranslateComponent(&find);
  find.FormActivate();
  Show(find, "find", visit);
  find.ButtonSearchOptionsClick();
  for (const char* box : {"CheckBoxType", "CheckBoxSize", "CheckBoxDate"})
    if (auto* check = find.findChild<QCheckBox*>(QString::fromLatin1(box))) check->setChecked(true);
  // Called after the boxes are checked, so that it works from their new state.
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
    // The sample values fit together: 976773168 sectors of 512 bytes are 500107862016 bytes, which
    // is 465.8 GiB. The geometry gives 60801 * 255 * 63 = 976768065 sectors, a little less,
    // because the cylinders are rounded down to whole ones.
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
    // With the drive-access list filled, as its first activation does.
    TOptionsDialog options(nullptr, &branding);
    options.FormActivate();
    Show(options, "options", visit);
  }
  {
    // Declared before the window that is made from it, so it is destroyed after the window.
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

// The file viewer, its modal show replaced by the visit of the page shown.
// It runs no converters: the pages show what the viewer reads itself.
class TGalleryViewer : public TViewerDialog {
 public:
  explicit TGalleryViewer(const Visit& visit) : visit_(visit) { SetConverters({}); }
  // Names the next page and has to be called before each view call, as ShowModal reads the name.
  // Only the pointer is kept, so the text must outlive the visit; the calls below pass literals.
  void Next(const char* name) { name_ = name; }

 protected:
  // Returns after the visit instead of waiting for the user, which lets VisitViewer go through its
  // pages in one run.
  void ShowModal() override { Show(*this, name_, visit_); }

 private:
  // Held by reference, so the visitor must outlive the viewer.
  const Visit& visit_;
  const char* name_ = "viewer";
};

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A picture to view: a landscape of gradients with a sun, as a JPEG.
std::vector<uint8_t> SamplePhoto() {
  QImage image(1600, 1000, QImage::Format_RGB32);
  // The upper 600 rows are sky, with red rising from 90 to 164 and green from 150 to 209 under a
  // fixed blue of 230. The 400 rows below are ground, where only green changes, from 110 to 176.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, y < 600 ? qRgb(90 + y / 8, 150 + y / 10, 230) : qRgb(40, 110 + (y - 600) / 6, 50));
  QPainter painter(&image);
  painter.setBrush(QColor(255, 210, 60));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QPoint(1200, 250), 110, 110);
  // Ends the painting before the image is read for saving.
  painter.end();
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  return std::vector<uint8_t>(data.begin(), data.end());
}

// The viewer's pages: viewer-text, viewer-rtf, viewer-hex and viewer-image.
void VisitViewer(const Visit& visit) {
  TGalleryViewer viewer(visit);
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "Line " + std::to_string(i) + ": found text, plain and monospaced.\n";
  TMemoryStream plain(Bytes(text));
  viewer.Next("viewer-text");
  viewer.ViewAsText(plain, u"Notizen.txt");
  TMemoryStream rich(Bytes("{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Helvetica;}}{\\colortbl;\\red200\\green0\\blue0;}"
                           "\\f0\\qc\\fs36\\b Quarterly report\\b0\\par\\pard\\fs22 Sales rose by "
                           "\\i twelve\\i0  per cent; \\cf1 costs\\cf0  stayed \\ul flat\\ulnone .\\par}"));
  viewer.Next("viewer-rtf");
  viewer.ViewAsText(rich, u"Bericht.rtf");
  std::vector<uint8_t> binary(4096);
  // Since 7 is odd, each block of 256 bytes holds every byte value once, and i / 256 moves each
  // block on by one so that no two of the 16 are alike. Byte 0 is 0, while byte 256 is 1792 + 1 =
  // 1793, which is cut to 1.
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<uint8_t>(i * 7 + i / 256);
  const std::string head = "MZ recovered program header";
  // Overwrites the first 27 bytes so that the text column has something readable; the pattern goes
  // on behind them.
  std::copy(head.begin(), head.end(), binary.begin());
  TMemoryStream hex(binary);
  viewer.Next("viewer-hex");
  viewer.ViewAsHex(hex, u"Programm.exe");
  TMemoryStream photo(SamplePhoto());
  viewer.Next("viewer-image");
  viewer.View(photo, u"Strand.jpg");
}

}  // namespace

void VisitDialogs(TOEMIni& branding, const std::string& programFolder, const Visit& visit) {
  VisitStartDialogs(branding, programFolder, visit);
  VisitDriveAndFind(branding, visit);
  VisitInfoDialogs(branding, visit);
  VisitCommandDialogs(branding, visit);
  VisitScanDialogs(visit);
  VisitViewer(visit);
}
