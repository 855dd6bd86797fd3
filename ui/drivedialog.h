// The drive dialog "Select drive": lists the drives of the detected devices
// and of opened image files (logical tab) and the devices themselves
// (physical tab), describes the selection, and carries the device-level
// commands: the quick and full scans for lost drives, opening an image file
// as a device, writing a sector image of a drive or device, re-detecting the
// devices, the options and help. It is
// modeless; while it is shown the main window is disabled. What it lists and
// writes into its memo comes from engine/model/drivechoice.h.
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/drivechoice.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TCustomDrive;
class TDevice;
class TOEMIniabstract;
class TPictureLabel;

// The main window's commands that the drive dialog runs. The program's own
// implementation calls the main window (MainWindow); tests put a recording
// fake in its place.
class IDriveDialogHost {
 public:
  virtual ~IDriveDialogHost() = default;
  // Opens the drive that the dialog's ChosenDrive hands over.
  virtual void OpenChosenDrive() = 0;
  // Detects devices and drives anew; false when the user cancelled.
  virtual bool DetectDevicesAndDrives() = 0;
  // Hands changed options to the window and the engine.
  virtual void ApplyOptions() = 0;
  // Empties the trees and returns to the no-drive state, dropping every
  // reference into the drive list (before the lists are emptied).
  virtual void ForgetDrive() = 0;
  // Brings the main window to the front.
  virtual void BringToFront() = 0;
};

class TDriveDlg : public QDialog {
  Q_OBJECT

 public:
  // branding decides which parts exist (help, image commands, lost-drive
  // search); the global branding settings when nullptr.
  explicit TDriveDlg(QWidget* parent = nullptr, TOEMIniabstract* branding = nullptr);
  ~TDriveDlg() override;

  // Replaces the main-window commands (not owned); nullptr restores the
  // program's own.
  void SetHost(IDriveDialogHost* host);

  // Stores the lost-drive panel switch, sizes the dialog, describes the
  // selection and shows the dialog modeless (its activation fills the trees).
  void ShowDialog(bool showLostDrivePanel);
  // Lists drives and devices anew for the current view; nothing selected.
  void FillTrees();
  // Enables the buttons and menu items for the selection, then
  // UpdateDriveInfo.
  void UpdateButtons();
  // Fills the memo and the notice for the selection.
  void UpdateDriveInfo();

  // The drive the last OK handed over (borrowed); nullptr when none.
  TCustomDrive* ChosenDrive() const { return chosenDrive_; }
  bool ShowLostDrivePanel() const { return showLostDrivePanel_; }
  TDriveView View() const { return view_; }

  // Handlers.
  // Disables the main window and fills the trees; at the first activation
  // also hides help when the language has none.
  void FormActivate();
  // A drive selected: it becomes ChosenDrive, the dialog hides and the main
  // window opens it. A device selected: after the question whether to
  // remove the lost drives found before (when there are any), its quick
  // scan. Nothing without a selection.
  void ButtonOKClick();
  // The quick or the full scan of the selected drive's partition (logical
  // tab) or of the selected device (physical tab); with askRange the user
  // chooses the sector range first. The dialog hides while it runs; found
  // drives join the drive list and the logical tab shows them.
  void ScanForLostDrives(bool askRange, bool quick);
  // The scan buttons ask for the range unless the wizard guides the user.
  void ButtonQuickScanClick() { ScanForLostDrives(AskRange(), true); }
  void ButtonFullScanClick() { ScanForLostDrives(AskRange(), false); }
  void MenuQuickscanClick() { ButtonQuickScanClick(); }
  void MenuFullscanfindformatClick() { ButtonFullScanClick(); }
  // Hides the dialog, enables the main window and brings it to the front.
  void ButtonCancelClick();
  // Escape and closing the window: as Cancel.
  void reject() override { ButtonCancelClick(); }
  void ButtonHelpClick();
  void ButtonScanOptionsClick() { MenuOptionsClick(); }
  // "Open from &image file...": the open dialog, then OpenImage.
  void MenuOpenImagefileClick();
  // "&Save to image file...": sector range, file name, then SaveImage.
  void MenuSaveImagefileClick();
  // "&Save session": the save dialog, then SaveSessionTo.
  void MenuSaveSessionClick();
  // "&Load session": the open dialog, then LoadSessionFrom.
  void MenuLoadSessionClick();
  // "R&escan local drives": after the question, the main window forgets its
  // drive, both lists are emptied and devices and drives are detected anew.
  void MenuRescanClick();
  // "&Bad sector management": the device of the selected drive (logical
  // tab) or the selected device (physical tab) in the bad-sector dialog.
  void MenuBadSecClick();
  // "&Options...": the options on their scan page; on OK the main window
  // applies them and the trees are filled again.
  void MenuOptionsClick();
  void MenuHelpClick();
  void MenuViewLocaldrivesClick();
  void MenuViewImagedrivesClick();

  // Opens path as an image device, adds it to the device list and detects
  // its drives; switches to the image view and to the tab that shows it.
  // False (with "Cannot open image file %s") when it cannot be opened.
  bool OpenImage(const std::string& path);
  // Writes sectors first to last of device into path, refused onto the disk
  // the device reads and when the destination lacks room. True when the
  // image is complete; every failure has been shown.
  bool SaveImage(TDevice& device, const std::string& path, int64_t first, int64_t last);

  // Writes the drive list as a session into path (a new file renamed over
  // it) with the progress dialog, the dialog disabled meanwhile; says so on
  // success. False (logged, not shown) when it could not be written.
  bool SaveSessionTo(const std::string& path);
  // Reads the session at path: once the file is read the main window forgets
  // its drive and the drive list is emptied, then the session's drives are
  // appended and the trees filled. A file that cannot be opened leaves the
  // list as it was. True (and said so) when every drive was read.
  bool LoadSessionFrom(const std::string& path);
  // How the wizard lays the dialog out for its steps: only the logical tab
  // with OK, only the physical tab without OK, or both tabs with OK; Scan
  // options and Cancel are hidden in these. Full is the dialog's own layout
  // with the lost-drive panel switched on (the physical tab and the panel
  // need the lost-drive branding).
  enum class TWizardLayout { Full, Logical, Physical, LogicalAndPhysical };
  void SetWizardLayout(TWizardLayout layout);
  // Switches the lost-drive panel on or off and sizes the dialog.
  void SetLostDrivePanel(bool show);

  // Controls, for the main window's wizard and for tests.
  QTabWidget* PageControl1() const { return pageControl1_; }
  QTreeWidget* TreeLog() const { return treeLog_; }
  QTreeWidget* TreePhys() const { return treePhys_; }
  QPlainTextEdit* Memo1() const { return memo1_; }
  QLabel* Labelstatus() const { return labelstatus_; }
  QPushButton* ButtonOK() const { return buttonOK_; }
  QWidget* PanelFindingDrives() const { return panelFindingDrives_; }
  // The menu item of that object name; nullptr when there is none.
  QAction* MenuItem(const char* name) const;

 protected:
  void showEvent(QShowEvent* event) override;
  // Enables the main window.
  void hideEvent(QHideEvent* event) override;

 private:
  // False while the wizard is shown and enabled.
  bool AskRange() const;
  void FormCreate();
  void BuildLeftPart();
  void BuildRightPart();
  void BuildMenus();
  QAction* AddItem(QMenu* menu, const char* name, const char* caption, void (TDriveDlg::*handler)());
  void SizeDialog();
  // Shows the dialog again after a command that hid it.
  void ShowAgain();
  void SetView(TDriveView view);
  bool LogicalTab() const;
  TCustomDrive* SelectedDrive() const;
  TDevice* SelectedDevice() const;
  // The device of the selection on the shown tab with the sectors it covers:
  // a drive's partition on the logical tab, the whole device on the physical
  // one. Null when nothing is selected.
  TDevice* SelectedSectorRange(int64_t& first, int64_t& last) const;
  // The index into the device list's unreadable devices of the selected
  // drive-tree entry; -1 when another entry or none is selected.
  int SelectedUnreadable() const;
  void SetMemo(const std::vector<std::u16string>& lines);
  void SetNotice(const std::u16string& text);
  void EnableScans(bool quick, bool full);

  TOEMIniabstract* branding_;
  IDriveDialogHost* host_ = nullptr;
  std::unique_ptr<IDriveDialogHost> programHost_;
  TCustomDrive* chosenDrive_ = nullptr;
  bool showLostDrivePanel_ = false;
  bool activated_ = false;
  TDriveView view_ = TDriveView::Local;
  bool refilling_ = false;

  QMenuBar* menuBar_ = nullptr;
  QWidget* body_ = nullptr;
  QWidget* panelDrvSelection_ = nullptr;
  QWidget* panelFindingDrives_ = nullptr;
  QTabWidget* pageControl1_ = nullptr;
  QTreeWidget* treeLog_ = nullptr;
  QTreeWidget* treePhys_ = nullptr;
  QPlainTextEdit* memo1_ = nullptr;
  QLabel* labelstatus_ = nullptr;
  TPictureLabel* image1_ = nullptr;
  TPictureLabel* image2_ = nullptr;
  TPictureLabel* image3_ = nullptr;
  QPushButton* buttonOK_ = nullptr;
  QPushButton* buttonCancel_ = nullptr;
  QPushButton* buttonHelp_ = nullptr;
  QPushButton* buttonScanOptions_ = nullptr;
  QPushButton* buttonQuickScan_ = nullptr;
  QPushButton* buttonFullScan_ = nullptr;
  QMenu* menuView_ = nullptr;
  QMenu* menuTools_ = nullptr;
  QMenu* menuHelp_ = nullptr;
};
