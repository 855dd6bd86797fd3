/*
 * Shows a guided recovery as a tool window with a stack of pages beside the main window. The pages
 * are built once from a table; after that, clicks go to flow_, which holds the current page and
 * says which buttons are enabled. StateChanged copies that state to the widgets, while methods
 * such as OpenDrive and FindFiles pass commands on to the main window or the drive dialog.
 * StartWizard begins a run and FormClose ends it, and both may happen repeatedly on the same
 * object.
 */
#include "ui/wizarddialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "core/debugbox.h"
#include "core/oemini.h"
#include "core/oemmain.h"
#include "core/translate.h"
#include "ui/brandingpicture.h"
#include "ui/drivedialog.h"
#include "ui/forms.h"
#include "ui/mainform.h"
#include "ui/picturelabel.h"
#include "ui/translatewidgets.h"
#include "ui/wrappedlabel.h"

namespace {

// The page's size when its texts are short.
constexpr int kWidth = 252;
constexpr int kPageHeight = 500;
constexpr int kTextLeft = 12;
constexpr int kButtonSize = 56;

QString English(const char* text) { return QString::fromUtf8(text); }

// A null name marks an unused entry.
struct ButtonSpec {
  TWizardButton button;
  const char* name;
  const char* picture;
  const char* caption;
};

struct PageSpec {
  TWizardPage page;
  const char* name;
  // The page's own picture (welcome and save pages) or the background
  // picture behind its texts.
  const char* picture;
  // Decides the placing in BuildPage: true puts the picture behind the texts at a fixed position,
  // false gives it a row of its own in the layout.
  bool background;
  const char* heading;
  const char* text;
  // Pages with fewer than three buttons leave the rest zero-initialised, and BuildPage stops at
  // the first null name. Used entries must therefore come first.
  ButtonSpec buttons[3];
};

// The entries must follow the order of TWizardPage without gaps. BuildPage inserts each page at
// its PageIndex, and a stacked widget appends when that index is beyond its end: a page with index
// 3 built as the third one would land at 2, and StateChanged would then show the wrong page.
const PageSpec kPages[] = {
    {TWizardPage::Welcome,
     "TabSheet_step1_welcome",
     "wizardwelcome.bmp",
     false,
     TranslateLater("Welcome to $productnamelong$"),
     TranslateLater("The program wizard will be your guide in the next 3 steps for finding your lost data"),
     {{TWizardButton::Start, "SpeedButtonStart", "wzdarrow2.bmp",
       TranslateLater("Click here to start $productnameshort$ Wizard")}}},
    {TWizardPage::SelectDrive,
     "TabSheet_step1_selectdrv",
     "wizardback.bmp",
     true,
     TranslateLater("1st step: Choosing your drive "),
     TranslateLater("Select the drive that holds your lost data in the window \"Select drive\" and click OK."),
     {{TWizardButton::DriveNotListed, "SpeedButtonDriveNotListed", "wzddrivenotlisted.bmp",
       TranslateLater("If your drive is not listed click here.")},
      {TWizardButton::WrongFormat, "SpeedButtonWrongFormat", "wzdwrongformat.bmp",
       TranslateLater("If your drive is listed with a wrong file system format, select it and click here.")}}},
    {TWizardPage::FindLostDrivesQuick,
     "TabSheet_step1_findlostdrivesquick",
     "wizardback.bmp",
     true,
     TranslateLater("Your drive is not listed ?"),
     TranslateLater("Select the physical drive (the disk) that held your drive in the window \"Select drive\"."),
     {{TWizardButton::FindLogDrvsQuick, "SpeedButtonFindLogDrvsQuick", "wzdfindlostdrives.bmp",
       TranslateLater("Click here for a quick scan for lost drives. This can take a while.")}}},
    {TWizardPage::FindLostDrivesNormal,
     "TabSheet_step1_findlostdrivesnormal",
     "wizardback.bmp",
     true,
     TranslateLater("Your drive is still not listed?"),
     TranslateLater("Select a physical drive, or the logical drive with the wrong format, for an intensive scan."),
     {{TWizardButton::FindLogDrvsNormal, "SpeedButtonFindLogDrvsNormal", "wzdfindlostdrives.bmp",
       TranslateLater("Click here for an intensive scan for lost drives. This can take a while.")}}},
    {TWizardPage::SelectScannedDrive,
     "TabSheet_step1_selectscandrv",
     "wizardback.bmp",
     true,
     TranslateLater("Intensive scan for lost drives has been done."),
     TranslateLater("Select a found drive in the window \"Select drive\"."),
     {{TWizardButton::DriveSelected, "SpeedButtonDriveSelected", "wzdarrow.bmp",
       TranslateLater("Click here when you have selected the drive.")}}},
    {TWizardPage::FindYourFiles,
     "TabSheet_step2_findyourfiles",
     "wizardback.bmp",
     true,
     TranslateLater("2nd step: Find your files"),
     TranslateLater("Browse the folders of your drive in the main window and select the files you want to recover."),
     {{TWizardButton::SearchFiles, "SpeedButtonSearchFiles", "wzdfindfiles.bmp",
       TranslateLater("Click here to search for files by name.")},
      {TWizardButton::SaveFiles, "SpeedButtonSaveFiles", "wzdsavefiles.bmp",
       TranslateLater("Click here to save the selected files.")},
      {TWizardButton::FindLostData, "SpeedButtonFindLostData", "wzdfindlostdrives.bmp",
       TranslateLater("Click here to search for lost data if your files are not there. This can take a while.")}}},
    {TWizardPage::AfterFindLostData,
     "TabSheet_step2_afterfindlostdata",
     "wizardback.bmp",
     true,
     TranslateLater("The search for lost data has been done."),
     TranslateLater("Browse the folder \"Lost\" in the main window and select the files you want to recover."),
     {{TWizardButton::SearchFiles2, "SpeedButtonSearchFiles2", "wzdfindfiles.bmp",
       TranslateLater("Click here to search for files by name.")},
      {TWizardButton::SaveFiles3, "SpeedButtonSaveFiles3", "wzdsavefiles.bmp",
       TranslateLater("Click here to save the selected files.")},
      {TWizardButton::SelectDriveWizard, "SpeedButtonSelectDriveWizard", "wzdanotherdrive.bmp",
       TranslateLater("Click here to choose another drive.")}}},
    {TWizardPage::SelectSave,
     "TabSheet_step3_selectsave",
     "wizardfinish.bmp",
     false,
     TranslateLater("3rd step: Save your files"),
     TranslateLater("The saved files are in the folder you chose. Go back to save more files."),
     {{TWizardButton::ExitWizard, "SpeedButtonExitWizard", "wzdarrow.bmp",
       TranslateLater("Click here to close the wizard.")}}},
};

// Welcome gives 0, and a page two values after it gives 2. TWizardPage::None has no place in the
// stack, so callers must rule it out first.
int PageIndex(TWizardPage page) { return static_cast<int>(page) - static_cast<int>(TWizardPage::Welcome); }

}  // namespace

// flow_ is constructed with a reference to this object before FormCreate has made any widget, so
// its constructor must not call back into the wizard.
TWizardDialog::TWizardDialog(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      flow_(*this) {
  setObjectName(QStringLiteral("WizardDialog"));
  setWindowTitle(English(TranslateLater("$productnameshort$ Wizard")));
  FormCreate();
}

TWizardDialog::~TWizardDialog() = default;

void TWizardDialog::FormCreate() {
  // The layouts give every text its room; the window keeps at least its
  // designed size.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 8);
  // The window follows its content's size hint and cannot be resized by the user.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  setAutoFillBackground(true);

  pageControl1_ = new QStackedWidget(this);
  pageControl1_->setObjectName(QStringLiteral("PageControl1"));
  pageControl1_->setMinimumSize(kWidth, kPageHeight);
  layout->addWidget(pageControl1_);
  // Building the pages also fills buttons_ and captions_, which the rest of this method relies on.
  for (const PageSpec& spec : kPages) BuildPage(spec.page);

  auto* back = new QPushButton(English(TranslateLater("<< &Back")), this);
  back->setObjectName(QStringLiteral("BitBtnBack"));
  back->setMinimumSize(84, 28);
  auto* close = new QPushButton(English(TranslateLater("&Close Wizard")), this);
  close->setObjectName(QStringLiteral("Button9"));
  close->setMinimumSize(144, 28);
  // Help is never offered: the main window's "&Help topics" opens the same
  // page.
  buttonHelp_ = new QPushButton(English(TranslateLater("&Help")), this);
  buttonHelp_->setObjectName(QStringLiteral("ButtonHelp"));
  buttonHelp_->setMinimumSize(68, 28);
  buttonHelp_->hide();
  auto* row = new QHBoxLayout;
  row->setContentsMargins(8, 0, 8, 0);
  for (QPushButton* button : {back, close, buttonHelp_}) row->addWidget(button);
  row->addStretch();
  layout->addLayout(row);
  buttons_[static_cast<size_t>(TWizardButton::Back)] = back;
  buttons_[static_cast<size_t>(TWizardButton::Close)] = close;
  // By now every slot of buttons_ must be filled: the page buttons by BuildPage, Back and Close
  // just above. A new TWizardButton needs a widget in one of these places, or its connection
  // fails.
  for (size_t i = 0; i < kWizardButtonCount; ++i) {
    const auto button = static_cast<TWizardButton>(i);
    // The lambda copies button, since the loop variable is gone by the time of a click.
    connect(buttons_[i], &QAbstractButton::clicked, this, [this, button] { flow_.Press(button); });
  }
  // Steps the branding leaves out are not offered: their commands would do
  // nothing.
  const bool lostData = OEMIni && OEMIni->enableFindLostData;
  const bool lostDrives = OEMIni && OEMIni->enableFindLostDrives;
  for (auto [button, offered] : {std::pair{TWizardButton::FindLostData, lostData},
                                 std::pair{TWizardButton::DriveNotListed, lostDrives},
                                 std::pair{TWizardButton::WrongFormat, lostDrives}}) {
    buttons_[static_cast<size_t>(button)]->setVisible(offered);
    // The caption is a separate label and would otherwise stay behind without its button.
    captions_[static_cast<size_t>(button)]->setVisible(offered);
  }
  wizardactive_ = false;
  // Sets the first enabled states only; with false no page is switched, the window is not raised
  // and no events are processed.
  StateChanged(false);
  hide();
}

// page must have an entry in kPages, as spec is used without a check. FormCreate ensures this by
// passing only pages from that table.
void TWizardDialog::BuildPage(TWizardPage page) {
  const PageSpec* spec = nullptr;
  for (const PageSpec& s : kPages)
    if (s.page == page) spec = &s;
  auto* sheet = new QWidget(pageControl1_);
  sheet->setObjectName(QString::fromLatin1(spec->name));
  pageControl1_->insertWidget(PageIndex(page), sheet);

  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(kTextLeft, 12, kTextLeft, 0);
  column->addWidget(MakeWrappedLabel(sheet, English(spec->heading), true));
  auto* picture = new TPictureLabel(sheet);
  AssignBrandingPicture(spec->picture, picture);
  picture->MakeTransparent();
  // The label takes the size of the picture just assigned; the centring below depends on that
  // width.
  picture->adjustSize();
  QLabel* text = MakeWrappedLabel(sheet, English(spec->text), false);
  // A background picture is not added to the column, so the layout never moves it. It is centred
  // by hand: a picture 200 pixels wide goes to x = (252 - 200) / 2 = 26.
  if (spec->background) {
    // The text lies on the picture, which stays where it was designed.
    picture->move((kWidth - picture->width()) / 2, 56);
    // Puts the picture beneath its sibling widgets, so that the texts stay readable on top of it.
    picture->lower();
    text->setMinimumHeight(88);
  } else {
    column->addWidget(picture, 0, Qt::AlignHCenter);
  }
  column->addWidget(text);
  for (const ButtonSpec& b : spec->buttons) {
    if (!b.name) break;
    auto* button = new QToolButton(sheet);
    button->setObjectName(QString::fromLatin1(b.name));
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setIconSize(QSize(48, 48));
    button->setAutoRaise(true);
    AssignBrandingPicture(b.picture, button);
    QLabel* caption = MakeWrappedLabel(sheet, English(b.caption), false);
    // A caption of a single line still gets the full height of its button.
    caption->setMinimumHeight(kButtonSize);
    auto* row = new QHBoxLayout;
    row->addWidget(button, 0, Qt::AlignTop);
    row->addWidget(caption, 1);
    column->addLayout(row);
    // The enum value is the index, so a button is found without knowing its page. Back and Close
    // are not made here and get no caption.
    buttons_[static_cast<size_t>(b.button)] = button;
    captions_[static_cast<size_t>(b.button)] = caption;
  }
  column->addStretch();
}

void TWizardDialog::StartWizard() {
  // Must be cleared for each run, or FormClose would return at once and leave its clean-up undone.
  closed_ = false;
  // The flow starts before the window is shown, so that it does not first appear with the page of
  // an earlier run.
  flow_.Start();
  if (MainWindow) MainWindow->ShowOpenDriveCommand(false);
  if (DriveDlg) {
    DriveDlg->SetLostDrivePanel(false);
    DriveDlg->hide();
  }
  // The first show of a run reaches FormActivate through showEvent.
  show();
  raise();
}

void TWizardDialog::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events also come when a minimised window is restored. The flag keeps a position chosen by
  // the user from being overwritten then.
  if (!wizardactive_) FormActivate();
}

void TWizardDialog::FormActivate() {
  if (MainWindow) MainWindow->SetEnabled(false);
  // Neither window takes input while this one is placed and translated; both are enabled again
  // below.
  setEnabled(false);
  if (MainWindow) {
    const QRect main = MainWindow->geometry();
    const QScreen* screen = MainWindow->screen();
    // Without a screen the limit comes from the main window's right edge.
    const int screenWidth = screen ? screen->geometry().width() : main.right() + kWidth;
    // The wizard goes 10 pixels to the right of the main window, but not past the screen width.
    // With the main window at x = 100 and 800 wide, that is 910; on a screen 1000 wide, a wizard
    // of 252 goes to 748 and overlaps it.
    const int left = std::min(screenWidth - width(), main.x() + main.width() + 10);
    // Centres the wizard vertically on the main window: y = 100 and heights of 560 and 600 give
    // 100 + 20 = 120.
    const int top = main.y() - (height() - main.height()) / 2;
    move(left, top);
  }
  // The widgets were built with their English texts, which are translated here, at the start of
  // each run.
  TranslateComponent(this);
  if (MainWindow) MainWindow->SetEnabled(true);
  setEnabled(true);
  wizardactive_ = true;
}

// This method and the four after it only pass the call on; the rules for pages and buttons belong
// to flow_.
void TWizardDialog::ShowPage(TWizardPage page) { flow_.ShowPage(page); }

void TWizardDialog::DriveOpened() { flow_.DriveOpened(); }

void TWizardDialog::EnableSaveButtons(bool flag) { flow_.EnableSaveButtons(flag); }

void TWizardDialog::EnableLogicalButtons(bool flag) { flow_.EnableLogicalButtons(flag); }

void TWizardDialog::EnablePhysicalButtons(bool flag) { flow_.EnablePhysicalButtons(flag); }

void TWizardDialog::LostDataFound() {
  // Outside a guided run the window must not push itself to the front.
  if (!Guiding()) return;
  raise();
  activateWindow();
}

void TWizardDialog::closeEvent(QCloseEvent* event) {
  FormClose();
  QWidget::closeEvent(event);
}

void TWizardDialog::FormClose() {
  // Makes the clean-up run once per StartWizard, however often the window is closed.
  if (closed_) return;
  closed_ = true;
  // Lets the next show place and translate the window again.
  wizardactive_ = false;
  if (MainWindow) MainWindow->WizardClosed();
  // Undoes the reduced layout that PrepareDriveDialog or ShowPhysicalTab may have set, since the
  // drive dialog is also used without the wizard.
  if (DriveDlg) DriveDlg->SetWizardLayout(TDriveDlg::TWizardLayout::Full);
  DebugOutput("Wizard closed", 1);
  if (MainWindow) MainWindow->SetEnabled(true);
}

void TWizardDialog::PrepareDriveDialog(bool physical) {
  // The main window lets go of its drive before another is chosen, even when there is no drive
  // dialog to show.
  if (MainWindow) MainWindow->ForgetDrive();
  if (!DriveDlg) return;
  // The layout is set before the dialog is shown, so it opens with the right tabs at once.
  DriveDlg->SetWizardLayout(physical ? TDriveDlg::TWizardLayout::Physical : TDriveDlg::TWizardLayout::Logical);
  DriveDlg->ShowDialog(false);
}

void TWizardDialog::ShowPhysicalTab() {
  // Only changes the layout; the dialog is neither shown nor hidden here.
  if (DriveDlg) DriveDlg->SetWizardLayout(TDriveDlg::TWizardLayout::LogicalAndPhysical);
}

void TWizardDialog::OpenDrive() {
  if (MainWindow) MainWindow->MenuDriveClick();
}

void TWizardDialog::ScanForLostDrives(bool quick) {
  if (DriveDlg) DriveDlg->ScanForLostDrives(false, quick);
}

void TWizardDialog::ChooseDrive() {
  // Has the same effect as the dialog's own OK button, so the choice takes the usual path.
  if (DriveDlg) DriveDlg->ButtonOKClick();
}

void TWizardDialog::FindFiles() {
  if (MainWindow) MainWindow->MenuFindClick();
}

void TWizardDialog::SaveFiles() {
  if (MainWindow) MainWindow->MenuSaveToClick();
}

void TWizardDialog::FindLostData() {
  if (MainWindow) MainWindow->FindLostData(false);
}

// Going through close sends a close event, so this path runs FormClose just as the title bar
// button does.
void TWizardDialog::CloseWizard() { close(); }

void TWizardDialog::StateChanged(bool pageChanged) {
  for (size_t i = 0; i < kWizardButtonCount; ++i) {
    // flow_ is the only source of the enabled states; a state set directly on a button is lost at
    // the next call.
    const bool enabled = flow_.Enabled(static_cast<TWizardButton>(i));
    if (buttons_[i]) buttons_[i]->setEnabled(enabled);
    // Buttons without a caption are skipped, and the others are greyed together with their text.
    if (captions_[i]) captions_[i]->setEnabled(enabled);
  }
  if (!pageChanged) return;
  // For None the stack keeps the page it shows.
  if (flow_.Page() != TWizardPage::None) pageControl1_->setCurrentIndex(PageIndex(flow_.Page()));
  if (Guiding()) {
    raise();
    activateWindow();
  }
  // Lets the new page paint before a long command, such as a scan, holds up the event loop. Clicks
  // waiting in the queue are handled here too, so the state must be complete before this call and
  // may have changed after it.
  QCoreApplication::processEvents();
}
