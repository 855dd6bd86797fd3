// The drive dialog as the wizard shows it: the tabs and buttons of each of
// its steps, and no sector-range question while it guides the user.
#include <QPushButton>
#include <QTabWidget>

#include "core/oemini.h"
#include "ui/drivedialog.h"
#include "ui/forms.h"
#include "ui/wizarddialog.h"

bool TDriveDlg::AskRange() const { return !(WizardDialog && WizardDialog->Guiding()); }

void TDriveDlg::SetLostDrivePanel(bool show) {
  showLostDrivePanel_ = show;
  SizeDialog();
}

void TDriveDlg::SetWizardLayout(TWizardLayout layout) {
  const bool lostDrives = branding_ && branding_->enableFindLostDrives;
  const bool full = layout == TWizardLayout::Full;
  const bool logical = layout != TWizardLayout::Physical;
  const bool physical = layout == TWizardLayout::Physical || (lostDrives && layout != TWizardLayout::Logical);
  // A tab shown first, so that the current tab is never a hidden one.
  pageControl1_->setTabVisible(logical ? 0 : 1, true);
  pageControl1_->setTabVisible(0, logical);
  pageControl1_->setTabVisible(1, physical);
  if (layout == TWizardLayout::Logical) pageControl1_->setCurrentIndex(0);
  if (layout == TWizardLayout::Physical) pageControl1_->setCurrentIndex(1);
  buttonScanOptions_->setVisible(full);
  buttonCancel_->setVisible(full);
  buttonOK_->setVisible(logical);
  if (full) SetLostDrivePanel(true);
}
