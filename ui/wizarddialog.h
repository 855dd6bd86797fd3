// The wizard: a narrow modeless window beside the main window that leads the
// user in three steps through choosing the drive (with the quick and full
// scans for lost drives), finding the files and saving them. It does no work
// of its own: its buttons run the main window's commands and the drive
// dialog, which it lays out for each step. What each button does is
// TWizardFlow's; this window shows its pages and buttons.
#pragma once

#include <QWidget>
#include <array>
#include <memory>

#include "ui/wizardflow.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

class TWizardDialog : public QWidget, private IWizardActions {
  Q_OBJECT

 public:
  // Made hidden, with the pictures of the resources folder.
  explicit TWizardDialog(QWidget* parent = nullptr);
  ~TWizardDialog() override;

  // Shows the wizard on its welcome page with the main window's "Open
  // &drive..." hidden and the drive dialog hidden and without its lost-drive
  // panel.
  void StartWizard();
  void ShowPage(TWizardPage page);

  // Notifications of the main window and the drive dialog.
  void DriveOpened();
  void EnableSaveButtons(bool flag);
  void EnableLogicalButtons(bool flag);
  void EnablePhysicalButtons(bool flag);
  // The main window's lost-data search ended: the wizard takes the focus
  // back when it is shown and enabled.
  void LostDataFound();

  // From the first showing until the wizard closes.
  bool wizardactive() const { return wizardactive_; }
  // Shown and enabled: the drive dialog's scans then ask for no sector
  // range.
  bool Guiding() const { return isVisible() && isEnabled(); }

  const TWizardFlow& Flow() const { return flow_; }
  // The widget of a button (for tests).
  QAbstractButton* Button(TWizardButton button) const { return buttons_[static_cast<size_t>(button)]; }
  // The index of the page shown in the page stack is the page's value less
  // one (for tests).
  QStackedWidget* PageControl1() const { return pageControl1_; }

 protected:
  // The first showing places the wizard beside the main window and
  // translates its captions.
  void showEvent(QShowEvent* event) override;
  // Closing gives the main window and the drive dialog back their own state.
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void FormActivate();
  void FormClose();
  void BuildPage(TWizardPage page);

  // IWizardActions over the program's main window and drive dialog.
  void PrepareDriveDialog(bool physical) override;
  void ShowPhysicalTab() override;
  void OpenDrive() override;
  void ScanForLostDrives(bool quick) override;
  void ChooseDrive() override;
  void FindFiles() override;
  void SaveFiles() override;
  void FindLostData() override;
  void CloseWizard() override;
  void StateChanged(bool pageChanged) override;

  TWizardFlow flow_;
  bool wizardactive_ = false;
  bool closed_ = true;
  QStackedWidget* pageControl1_ = nullptr;
  std::array<QAbstractButton*, kWizardButtonCount> buttons_{};
  // The caption beside each picture button, enabled with it.
  std::array<QLabel*, kWizardButtonCount> captions_{};
  QPushButton* buttonHelp_ = nullptr;
};
