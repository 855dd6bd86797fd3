/*
 * Builds the about box once in the constructor, fills it from the branding in FormCreate and shows
 * it modally through ShowAbout. UpdateLabels runs at both points, so a version or web site changed
 * in between still appears, while the pictures and notices keep what FormCreate gave them. The
 * web-site label has no click handler of its own: the dialog filters the events of the label and
 * of the panel around it and turns them into the click, the menu and the colour changes. Without
 * branding the texts taken from it stay empty and a click on the label does nothing.
 */
#include "ui/aboutdialog.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/debugbox.h"
#include "core/help.h"
#include "core/oemini.h"
#include "core/oemkeys.h"
#include "core/oemmain.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "core/version.h"
#include "ui/brandingpicture.h"
#include "ui/forms.h"
#include "ui/mainform.h"
#include "ui/picturelabel.h"
#include "ui/qstringconv.h"

namespace {

// The dialog's size when its texts are short.
constexpr int kWidth = 495;
constexpr int kHeight = 499;
// Windows colour values (0x00BBGGRR) of the web-site label.
const QColor kOverLabel(0x00, 0x00, 0xFF);  // 0xFF0000
// The Windows value keeps blue in its high byte, but QColor takes red first, so 0x800000 becomes
// (0x00, 0x00, 0x80).
const QColor kOverPanel(0x00, 0x00, 0x80);  // 0x800000

QString English(const char* text) { return QString::fromUtf8(text); }

}  // namespace

// The global OEMIni that replaces a null branding can itself be null, so later users of branding_
// check it again. FormCreate has to stay the last call, because it writes to the widgets made
// above it.
TAboutDialog::TAboutDialog(QWidget* parent, TOEMIniabstract* branding)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      branding_(branding ? branding : OEMIni) {
  setObjectName(QStringLiteral("AboutDialog"));
  setWindowTitle(English(TranslateLater("About")));
  // The layouts give every text its room; the dialog keeps at least its
  // designed size.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  // The dialog takes the layout's size hint and cannot be resized by hand, so longer texts make it
  // grow.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  panel2_ = new QFrame(this);
  panel2_->setObjectName(QStringLiteral("Panel2"));
  // 495 - 16 = 479, which the layout's 8-pixel margins on both sides bring back to the designed
  // width.
  panel2_->setMinimumSize(kWidth - 16, 300);
  panel2_->setFrameShape(QFrame::StyledPanel);
  panel2_->setAutoFillBackground(true);
  QPalette white = panel2_->palette();
  white.setColor(QPalette::Window, Qt::white);
  panel2_->setPalette(white);
  // Without tracking, Qt delivers moves only while a button is held, and the filter would miss a
  // pointer that just passes over.
  panel2_->setMouseTracking(true);
  panel2_->installEventFilter(this);
  layout->addWidget(panel2_);
  auto* panel = new QGridLayout(panel2_);
  panel->setContentsMargins(8, 8, 8, 8);
  panel->setColumnStretch(2, 1);

  image3_ = new TPictureLabel(panel2_);
  image3_->setObjectName(QStringLiteral("Image3"));
  image3_->setMinimumHeight(110);
  image3_->setAlignment(Qt::AlignCenter);
  panel->addWidget(image3_, 0, 0, 1, 3);
  image1_ = new TPictureLabel(panel2_);
  image1_->setObjectName(QStringLiteral("Image1"));
  image1_->setFixedSize(48, 48);
  panel->addWidget(image1_, 1, 0, 3, 1, Qt::AlignTop);
  panel->addWidget(new QLabel(English(TranslateLater("Undelete and data recovery software")), panel2_), 1, 1, 1, 2);
  panel->addWidget(new QLabel(English(TranslateLater("Version:")), panel2_), 2, 1);
  labelVer_ = new QLabel(panel2_);
  labelVer_->setObjectName(QStringLiteral("LabelVer"));
  panel->addWidget(labelVer_, 2, 2);
  panel->addWidget(new QLabel(English(TranslateLater("Fileversion:")), panel2_), 3, 1);
  labelFileVer_ = new QLabel(panel2_);
  labelFileVer_->setObjectName(QStringLiteral("LabelFileVer"));
  panel->addWidget(labelFileVer_, 3, 2);
  labelWebsite_ = new QLabel(panel2_);
  labelWebsite_->setObjectName(QStringLiteral("LabelWebsite"));
  labelWebsite_->setCursor(Qt::PointingHandCursor);
  labelWebsite_->setMouseTracking(true);
  labelWebsite_->setContextMenuPolicy(Qt::DefaultContextMenu);
  labelWebsite_->installEventFilter(this);
  panel->addWidget(labelWebsite_, 4, 1, 1, 2);
  image2_ = new TPictureLabel(panel2_);
  image2_->setObjectName(QStringLiteral("Image2"));
  image2_->setMinimumSize(200, 60);
  panel->addWidget(image2_, 5, 1, 1, 2, Qt::AlignLeft | Qt::AlignTop);
  panel->setRowStretch(6, 1);

  notices_ = new QPlainTextEdit(this);
  notices_->setObjectName(QStringLiteral("Memo1"));
  notices_->setReadOnly(true);
  // 499 - 316 - 48 leaves 135 pixels; longer notices scroll instead of stretching the dialog.
  notices_->setFixedHeight(kHeight - 316 - 48);
  layout->addWidget(notices_);

  auto* ok = new QPushButton(English(TranslateLater("OK")), this);
  ok->setObjectName(QStringLiteral("ButtonOK"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  layout->addLayout(buttons);

  popupMenu1_ = new QMenu(this);
  popupMenu1_->setObjectName(QStringLiteral("PopupMenu1"));
  QAction* copy = popupMenu1_->addAction(English(TranslateLater("Copy address")));
  copy->setObjectName(QStringLiteral("CopyHTMLaddress1"));
  connect(copy, &QAction::triggered, this, &TAboutDialog::CopyHTMLaddress1Click);

  FormCreate();
}

// The update picture starts disabled and gets its click action only when the branding enables it,
// so it stays inert on every other path, including the early return without branding.
void TAboutDialog::FormCreate() {
  image2_->setEnabled(false);
  if (!branding_) return;
  AssignBrandingPicture("logosmall.bmp", image3_);
  if (branding_->aboutDlgLogoTransparent) image3_->MakeTransparent();
  image3_->SetAction([this] { Image3Click(); });
  AssignBrandingPicture("icon.bmp", image1_);
  // The icon is drawn on the branding's transparent colour, as on the tool bars.
  image1_->MakeTransparent();
  // A hidden widget takes no room in a Qt layout, so without the icon the texts move to the left.
  image1_->setVisible(branding_->showIconInAbout);
  if (branding_->enableAboutBtnUpdate) {
    AssignBrandingPicture("btnupdate.bmp", image2_);
    image2_->setEnabled(true);
    image2_->SetAction([this] { Image2Click(); });
  }
  std::u16string notices = branding_->productnamelong;
  // The line break belongs to the company, so a branding without one leaves no empty second line.
  if (!branding_->company.empty()) notices += u"\n" + branding_->company;
  notices_->setPlainText(ToQString(notices));
  UpdateLabels();
}

void TAboutDialog::UpdateLabels() {
  if (!branding_) return;
  labelWebsite_->setText(ToQString(branding_->website));
  // Disabling covers the label only. The logo leads to the same handler, which therefore tests for
  // an empty address itself.
  labelWebsite_->setEnabled(!branding_->website.empty());
  labelVer_->setText(ToQString(VersionText(*branding_)));
  labelFileVer_->setText(QString::fromStdString(ProgramFileVersion().VersionText()));
}

// The two switches are independent: with both off the result is empty, and with only the build on
// it begins with the blank before the bracket.
std::u16string TAboutDialog::VersionText(TOEMIniabstract& branding) {
  std::u16string text;
  if (branding.showVersionInAboutDlg) text = Utf8ToUtf16(branding.version);
  if (branding.showBuildInAboutDlg)
    text += u" (" + Translate(TranslateLater("build ")) + u" " + Utf8ToUtf16(branding.build) + u")";
  return text;
}

// Sets the label's first colour too, since the constructor leaves the default one. The move puts
// the dialog's middle on the main window's: for a centre of (800, 500) and a size of 495 by 499,
// the corner goes to (553, 251). Without a main window the position is left to Qt.
bool TAboutDialog::ShowAbout() {
  UpdateLabels();
  SetWebsiteColour(kOverPanel);
  if (MainWindow) move(MainWindow->geometry().center() - rect().center());
  return exec() == QDialog::Accepted;
}

void TAboutDialog::Image2Click() {
  if (OEMLib) OEMLib->RunUpdate();
}

void TAboutDialog::LabelWebsiteClick() {
  if (!branding_) return;
  const bool noAction = ReadOEMKey(*branding_, oemkeys::AboutDialogWebsiteNoAction);
  const std::string website = Utf16ToUtf8(branding_->website);
  DebugOutput(StrFormat("User selected: TAboutDialog.LabelWebsiteClick: web site %s; oem.AboutDialogWebsiteNoAction=%d",
                        website.c_str(), noAction ? 1 : 0),
              2);
  // Tested after the log line, so a click that opens nothing still leaves a trace.
  if (noAction || website.empty()) return;
  LaunchBrowserCommand(branding_->browsercmd, website, "TAboutDialog.LabelWebsiteClick");
}

void TAboutDialog::CopyHTMLaddress1Click() {
  if (popupComponent_) QGuiApplication::clipboard()->setText(popupComponent_->text());
}

void TAboutDialog::SetWebsiteColour(const QColor& colour) {
  if (!labelWebsite_) return;
  QPalette palette = labelWebsite_->palette();
  // Moves arrive in streams; returning here spares a palette change and a repaint when the colour
  // already fits.
  if (palette.color(QPalette::WindowText) == colour) return;
  palette.setColor(QPalette::WindowText, colour);
  labelWebsite_->setPalette(palette);
}

// Replaces QDialog's own key handling, so Enter and Escape arriving here reject as well and
// ShowAbout returns false. Keys that a focused child consumes do not get this far.
void TAboutDialog::keyPressEvent(QKeyEvent* event) {
  event->accept();
  reject();
}

void TAboutDialog::mousePressEvent(QMouseEvent* event) {
  QDialog::mousePressEvent(event);
  // Presses that a child ignores travel up to the dialog, so the position is checked: on the panel
  // childAt finds a widget and the box stays open, on the bare margin it finds none.
  if (!childAt(event->position().toPoint())) reject();
}

bool TAboutDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == labelWebsite_) {
    switch (event->type()) {
      case QEvent::MouseMove: SetWebsiteColour(kOverLabel); break;
      // Consumed so that the press does not travel on to mousePressEvent; the click takes effect
      // on release.
      case QEvent::MouseButtonPress: return true;
      case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) LabelWebsiteClick();
        return true;
      case QEvent::ContextMenu:
        // Has to be set before exec, which blocks while the menu is open: the copy action runs
        // inside that call and reads this pointer.
        popupComponent_ = labelWebsite_;
        popupMenu1_->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
      default: break;
    }
  } else if (watched == panel2_ && event->type() == QEvent::MouseMove) {
    SetWebsiteColour(kOverPanel);
  }
  return QDialog::eventFilter(watched, event);
}
