// The main window's side of the wizard: starting it beside the window, and
// what the wizard hides, moves and disables while it runs.
#include <QAction>
#include <QScreen>
#include <QToolButton>
#include <algorithm>

#include "core/debugbox.h"
#include "ui/forms.h"
#include "ui/mainform.h"
#include "ui/wizarddialog.h"

void TMainForm::LaunchWizard() {
  DebugOutputTimed("Starting wizard...", 1);
  if (!WizardDialog) return;
  // A running wizard keeps its step, and the bounds saved at its start stay.
  if (WizardDialog->wizardactive()) {
    WizardDialog->raise();
    WizardDialog->activateWindow();
    return;
  }
  EnableButton(buttonWizard_, false);
  SavedBounds = geometry();
  // Room for the wizard on the window's right.
  const QScreen* display = screen();
  const int screenWidth = display ? display->geometry().width() : SavedBounds.right() + 1;
  const int wizardWidth = WizardDialog->frameGeometry().width();
  QRect bounds = SavedBounds;
  if (screenWidth < wizardWidth + bounds.width()) bounds.setWidth(screenWidth - wizardWidth);
  bounds.moveLeft(std::max(0, std::min(bounds.x(), screenWidth - wizardWidth - bounds.width())));
  setGeometry(bounds);
  ProcessMessages();
  WizardDialog->StartWizard();
}

void TMainForm::ForgetDrive() {
  ClearTrees();
  ForgetCurrentDrive();
  SetBrowseState(1);
}

void TMainForm::ShowOpenDriveCommand(bool show) {
  QAction* openDrive = Action("MenuDrive");
  if (!show && openDrive->isVisible()) {
    openDrive->setVisible(false);
    openDriveHiddenByWizard_ = true;
  } else if (show && openDriveHiddenByWizard_) {
    openDrive->setVisible(true);
    openDriveHiddenByWizard_ = false;
  }
}

void TMainForm::WizardClosed() {
  ShowOpenDriveCommand(true);
  if (!SavedBounds.isNull()) setGeometry(SavedBounds.x(), geometry().y(), SavedBounds.width(), geometry().height());
  EnableButton(buttonWizard_, true);
}
