/*
 * Shows a modeless dialog of task buttons and holds the choice until a drive is open. A click
 * stores the task, hides the dialog and runs the main window's drive command; RunSelectedAction
 * later hands the stored task to RunWelcomeTask. The main form is disabled from ShowWelcome until
 * the dialog hides, whichever way that happens.
 */
#include "ui/welcomedialog.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/mainsurface.h"
#include "core/oemini.h"
#include "core/oemmain.h"
#include "core/translate.h"
#include "ui/forms.h"
#include "ui/mainform.h"
#include "ui/tcolor.h"

namespace {

// The dialog's width when its texts are short.
constexpr int kWidth = 592;
constexpr TColor kBackground = 0xEED0D0;
constexpr TColor kButtonFace = 0xECCE94;

QString English(const char* text) { return QString::fromUtf8(text); }

// A plain child widget does not paint its palette's Window colour by itself, hence the automatic
// background fill.
void SetColour(QWidget* widget, QPalette::ColorRole role, QColor colour) {
  QPalette p = widget->palette();
  p.setColor(role, colour);
  widget->setPalette(p);
  widget->setAutoFillBackground(true);
}

}  // namespace

TWelcomeDialog::TWelcomeDialog(QWidget* parent, TOEMIniabstract* branding)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      branding_(branding ? branding : OEMIni) {
  setWindowTitle(English(TranslateLater("Welcome to $productnamelong$")));
  SetColour(this, QPalette::Window, ToQColor(kBackground));
  // The layouts give every text its room; the dialog keeps at least its
  // designed size.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(16);
  // The dialog follows its layout's size hint and cannot be resized by the user; the minimum sizes
  // below set the lower limit.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  panel1_ = new QWidget(this);
  // The panel fills the width between the two 16 pixel margins: 592 - 32 = 560.
  panel1_->setMinimumSize(kWidth - 32, 64);
  layout->addWidget(panel1_);
  layout->addSpacing(8);
  SetColour(panel1_, QPalette::Window, Qt::white);
  auto* wizardText = new QLabel(
      English(TranslateLater("The $productnameshort$ Wizard can help you choose the right options for your needs.")),
      panel1_);
  wizardText->setWordWrap(true);
  wizardText->setAlignment(Qt::AlignCenter);
  auto* panelLayout = new QVBoxLayout(panel1_);
  panelLayout->addWidget(wizardText);

  struct ButtonSpec {
    const char* caption;
    void (TWelcomeDialog::*click)();
  };
  const ButtonSpec specs[] = {
      {TranslateLater("Recover deleted files"), &TWelcomeDialog::ButtonUndeleteClick},
      {TranslateLater("Search deleted files by file name"), &TWelcomeDialog::ButtonSearchClick},
      {TranslateLater("Search deleted emails from \r\nOutlook, Outlook Express, Eudora, Becky!"),
       &TWelcomeDialog::ButtonEmailClick},
  };
  QPushButton* button = nullptr;
  for (const ButtonSpec& spec : specs) {
    button = new QPushButton(English(spec.caption), this);
    button->setMinimumSize(kWidth - 192, 80);
    SetColour(button, QPalette::Button, ToQColor(kButtonFace));
    connect(button, &QPushButton::clicked, this, spec.click);
    layout->addWidget(button, 0, Qt::AlignHCenter);
  }
  // The loop leaves its last button here, so the e-mail entry must stay last in specs.
  buttonEmail_ = button;
  auto* cancel = new QPushButton(English(TranslateLater("Cancel")), this);
  cancel->setMinimumSize(112, 32);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(cancel);
  row->setContentsMargins(0, 8, 8, 0);
  layout->addLayout(row);
  SetColour(cancel, QPalette::Button, ToQColor(kButtonFace));
  connect(cancel, &QPushButton::clicked, this, &TWelcomeDialog::CancelBtnClick);
}

void TWelcomeDialog::ShowWelcome() {
  if (MainForm) MainForm->SetEnabled(false);
  task_ = wtNone;
  panel1_->setVisible(true);
  if (MainWindow) move(MainWindow->frameGeometry().center() - rect().center());
  show();
}

void TWelcomeDialog::ChooseTask(int task) {
  // The task is stored before the drive command runs, since it must be known once the drive is
  // open. Hiding comes first as well: it enables the main form through hideEvent.
  task_ = task;
  hide();
  if (MainWindow) MainWindow->MenuDriveClick();
}

void TWelcomeDialog::RunSelectedAction() {
  RunWelcomeTask(task_, branding_, start_);
  // Without this reset, opening another drive later would run the same task again.
  task_ = wtNone;
}

void TWelcomeDialog::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // A spontaneous hide comes from the window system, for example on minimising; the dialog is then
  // still in use and the main form stays disabled.
  if (!event->spontaneous() && MainForm) MainForm->SetEnabled(true);
}
