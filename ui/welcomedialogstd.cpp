/*
 * Shows a modeless dialog of fixed size with two task buttons, each beside a heading and an
 * explanation. A choice is stored and the main window's drive command started; RunSelectedAction
 * later carries the task out through RunWelcomeTask. ShowWelcome disables the main form, and both
 * OKBtnClick and closeEvent enable it again.
 */
#include "ui/welcomedialogstd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include "core/mainsurface.h"
#include "core/oemini.h"
#include "core/oemmain.h"
#include "core/translate.h"
#include "ui/forms.h"
#include "ui/mainform.h"
#include "ui/wrappedlabel.h"

namespace {

constexpr int kWidth = 497;
constexpr int kHeight = 348;

QString English(const char* text) { return QString::fromUtf8(text); }

QLabel* AddText(QWidget* parent, const char* english, const QRect& where, bool heading) {
  return AddWrappedLabel(parent, English(english), where, heading);
}

QIcon StandardIcon(QStyle::StandardPixmap which) { return QApplication::style()->standardIcon(which); }

}  // namespace

// All widgets are placed by hand from kWidth and kHeight, so a longer text needs its rectangle
// checked against its neighbours.
TWelcomeDialogStd::TWelcomeDialogStd(QWidget* parent, TOEMIniabstract* branding)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      branding_(branding ? branding : OEMIni) {
  setWindowTitle(English(TranslateLater("$productnameshort$")));
  setFixedSize(kWidth, kHeight);

  auto* picture = new QLabel(this);
  picture->setGeometry(16, 16, 64, 64);
  picture->setPixmap(StandardIcon(QStyle::SP_MessageBoxInformation).pixmap(64, 64));
  // The text runs from x = 96 to 96 + 385 = 481, which leaves 16 pixels at the right edge.
  AddText(this,
          TranslateLater("The $productnameshort$ Wizard can help you choose the right options for your needs."),
          QRect(96, 16, kWidth - 112, 48), false);

  struct TaskSpec {
    const char* heading;
    const char* explanation;
    QStyle::StandardPixmap icon;
    void (TWelcomeDialogStd::*click)();
  };
  // One literal per text, so that the language-file check finds it.
  // clang-format off
  const TaskSpec specs[] = {
      {TranslateLater("Recover deleted files"),
       TranslateLater("This option scans for and retrieves deleted files from a logical disk drive. After choosing the drive you can navigate through the deleted files by a file browser."),
       QStyle::SP_DriveHDIcon, &TWelcomeDialogStd::ButtonUndeleteClick},
      {TranslateLater("Search deleted files by file name"),
       TranslateLater("Choose this option if you do not know the location of your deleted files. The flexible search allows you to scan a complete drive for deleted files."),
       QStyle::SP_FileDialogContentsView, &TWelcomeDialogStd::ButtonSearchClick},
  };
  // clang-format on
  int top = 80;
  // The tasks start at 80 and 188. The second explanation ends at 188 + 22 + 80 = 290, above the
  // bottom buttons at 348 - 44 = 304; a third task would not fit.
  for (const TaskSpec& spec : specs) {
    auto* button = new QToolButton(this);
    button->setGeometry(96, top, 52, 52);
    button->setIcon(StandardIcon(spec.icon));
    button->setIconSize(QSize(40, 40));
    // The button shows only an icon, so screen readers need the heading as its name.
    button->setAccessibleName(English(spec.heading));
    connect(button, &QToolButton::clicked, this, spec.click);
    AddText(this, spec.heading, QRect(160, top, kWidth - 176, 20), true);
    AddText(this, spec.explanation, QRect(160, top + 22, kWidth - 176, 80), false);
    top += 108;
  }

  buttonHelp_ = new QPushButton(English(TranslateLater("Help!")), this);
  buttonHelp_->setGeometry(16, kHeight - 44, 100, 30);
  connect(buttonHelp_, &QPushButton::clicked, this, &TWelcomeDialogStd::ButtonHelpClick);
  auto* skip = new QPushButton(English(TranslateLater("Skip")), this);
  skip->setGeometry(kWidth - 116, kHeight - 44, 100, 30);
  // As the default button, Skip also answers the Enter key.
  skip->setDefault(true);
  connect(skip, &QPushButton::clicked, this, &TWelcomeDialogStd::OKBtnClick);
  // branding_ can still be null here, because the global settings it falls back to may be missing.
  if (!branding_ || !branding_->helpsystem) buttonHelp_->hide();
}

void TWelcomeDialogStd::ShowWelcome() {
  if (MainForm) MainForm->SetEnabled(false);
  task_ = wtNone;
  // The available area leaves out task bars and docks. Without a primary screen the dialog keeps
  // its position.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  show();
}

void TWelcomeDialogStd::ChooseTask(int task) {
  // The task must be stored before the drive command runs, as RunSelectedAction reads it once a
  // drive is open.
  task_ = task;
  hide();
  if (MainWindow) MainWindow->MenuDriveClick();
}

void TWelcomeDialogStd::OKBtnClick() {
  if (MainForm) MainForm->SetEnabled(true);
  hide();
}

void TWelcomeDialogStd::ButtonHelpClick() {
  // The dialog stays open, and the remembered task is unchanged.
  if (MainWindow) MainWindow->MenuHelpTopicsClick();
}

void TWelcomeDialogStd::RunSelectedAction() {
  RunWelcomeTask(task_, branding_, StartProgramShown);
  // Forgetting the task keeps it from running again for the next drive.
  task_ = wtNone;
}

void TWelcomeDialogStd::closeEvent(QCloseEvent* event) {
  if (MainForm) MainForm->SetEnabled(true);
  // For a visible dialog the base class calls reject, which leads to OKBtnClick; enabling the main
  // form twice does no harm.
  QDialog::closeEvent(event);
}
