/*
 * Lets the user pick a mail client and a start folder, then hands both to the search. A client
 * button sets the client in the main window and in the search window, passes on the highlighted
 * folder, hides the chooser and runs the search. The drive box moves the folder list when the user
 * picks a line; SetStartDirectory goes the other way and makes the drive box match the folder. The
 * texts start in English and change when TranslateForm runs.
 */
#include "postvane/gui/chooseclientform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "postvane/files.h"
#include "postvane/gui/directorylistbox.h"
#include "postvane/gui/drivecombobox.h"
#include "postvane/gui/findmailform.h"
#include "postvane/gui/mainform.h"
#include "postvane/gui/programend.h"
#include "postvane/gui/qtext.h"
#include "postvane/programinfo.h"

namespace {

struct ClientButton {
  MailClientType type;
  const char* caption;
  const char* key;
};

// The rows fix the order of the buttons from top to bottom, while the numeric value of type picks
// the slot in buttons_. That array has six slots, so a further client needs a larger array as well
// as a row here.
constexpr ClientButton kClientButtons[] = {
    {MailClientType::OutlookExpress, "Outlook Express", "OutlookExpressBtn"},
    {MailClientType::Outlook, "Outlook", "OutlookBtn"},
    {MailClientType::Eudora, "Eudora", "EudoraBtn"},
    {MailClientType::NetscapeMozilla, "Netscape/Mozilla", "MozillaBtn"},
    {MailClientType::Becky, "Becky", "BeckyBtn"},
    {MailClientType::WindowsLiveMail, "Windows Live Mail", "WinMailBtn"},
};

void SetBackground(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

}  // namespace

TChooseClientForm::TChooseClientForm(TMainForm* mainForm, TFindMailForm* findForm, QWidget* parent)
    : QWidget(parent), mainForm_(mainForm), findForm_(findForm) {
  endProgram = [] { QuitWhenRunning(); };
  setWindowTitle(Utf8(ProgramCaption()));
  setFixedSize(560, 460);
  SetBackground(this, QColor(0xD0, 0xD0, 0xEE));

  auto* panel = new QWidget(this);
  SetBackground(panel, Qt::white);
  image2_ = new QLabel(panel);
  image1_ = new QLabel(panel);
  label1_ = new QLabel(QStringLiteral("Choose your mail client software:"), panel);
  label2_ =
      new QLabel(QStringLiteral("Select mail data drive and choose a folder where to start finding mail data."), panel);
  label2_->setWordWrap(true);
  driveBox_ = new TDriveComboBoxEx(panel);
  dirList_ = new TDirectoryListBoxEx(panel);
  driveBox_->SetDirList(dirList_);

  auto* buttonColumn = new QVBoxLayout;
  for (const ClientButton& b : kClientButtons) {
    auto* button = new QPushButton(QString::fromUtf8(b.caption), panel);
    buttons_[static_cast<int>(b.type)] = button;
    // The click handler captures this copy, so each button keeps its own client after the loop has
    // moved on.
    const MailClientType type = b.type;
    connect(button, &QPushButton::clicked, this, [this, type] { ClientButtonClick(type); });
    buttonColumn->addWidget(button);
  }
  buttonColumn->addStretch();
  auto* location = new QVBoxLayout;
  location->addWidget(label2_);
  location->addWidget(driveBox_);
  location->addWidget(dirList_, 1);
  auto* middle = new QHBoxLayout;
  middle->addLayout(buttonColumn);
  middle->addLayout(location, 1);
  auto* top = new QHBoxLayout;
  top->addWidget(label1_, 1);
  top->addWidget(image2_, 0, Qt::AlignRight);
  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->addLayout(top);
  panelLayout->addLayout(middle, 1);
  panelLayout->addWidget(image1_, 0, Qt::AlignHCenter);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(panel);

  // The pictures of the program folder's "res" folder; a missing first
  // picture leaves both empty.
  const QString res = Utf8(ProgramFolder()) + "/res/";
  QPixmap picture2(res + "image2.bmp");
  if (!picture2.isNull()) {
    image2_->setPixmap(picture2);
    QPixmap picture1(res + "image1.bmp");
    if (!picture1.isNull()) image1_->setPixmap(picture1);
  }
  // Fills the drive box only. QComboBox emits activated for a user's pick, not for added lines, so
  // the folder list stays empty until SetStartDirectory is called or the user picks a drive.
  driveBox_->BuildList();
}

void TChooseClientForm::TranslateForm() {
  setWindowTitle(Utf8(ProgramCaption()));
  label1_->setText(LangText("ChooseClientForm", "ChooseMailClient"));
  label2_->setText(LangText("ChooseClientForm", "SelectLocationText"));
  for (const ClientButton& b : kClientButtons)
    buttons_[static_cast<int>(b.type)]->setText(LangText("ChooseClientForm", b.key));
}

bool TChooseClientForm::SetStartDirectory(const std::string& folder) {
  if (!dirList_->SetDirectory(folder)) return false;
  // Selecting the line from code does not emit activated, so the folder list stays at this folder
  // and is not sent to the mount point.
  driveBox_->SelectDriveOf(dirList_->Directory());
  return true;
}

void TChooseClientForm::LockLocation() {
  for (QWidget* w : {static_cast<QWidget*>(driveBox_), static_cast<QWidget*>(dirList_)}) {
    w->setEnabled(false);
    QPalette palette = w->palette();
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0xC0, 0xC0, 0xC0));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0xC0, 0xC0, 0xC0));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0xC0, 0xC0, 0xC0));
    w->setPalette(palette);
  }
}

void TChooseClientForm::ClientButtonClick(MailClientType type) {
  mainForm_->SetMailClientType(static_cast<int>(type));
  findForm_->SetClientType(type);
  StartSearch();
}

// The folder is handed over first because RunSearch walks whatever folder was set last. The search
// window is shown before the run, since RunSearch returns only after the search has ended.
void TChooseClientForm::StartSearch() {
  findForm_->SetSearchFolder(dirList_->HighlightedDirectory());
  hide();
  findForm_->show();
  findForm_->RunSearch();
}

void TChooseClientForm::closeEvent(QCloseEvent* event) {
  // The hide() in StartSearch sends no close event, so starting a search does not come through
  // here and the program goes on.
  QWidget::closeEvent(event);
  if (endProgram) endProgram();
}
