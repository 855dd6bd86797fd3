// The wizard's steps without its window: which page is shown, which of its
// buttons may be pressed, and what each button does with the main window and
// the drive dialog (through IWizardActions) and which page follows. The
// wizard window shows what this holds; tests drive it as a table.
#pragma once

#include <array>
#include <cstddef>

// The pages, in the order the wizard leads through them.
enum class TWizardPage {
  None,                  // no page (no previous page yet)
  Welcome,               // TabSheet_step1_welcome
  SelectDrive,           // TabSheet_step1_selectdrv
  FindLostDrivesQuick,   // TabSheet_step1_findlostdrivesquick
  FindLostDrivesNormal,  // TabSheet_step1_findlostdrivesnormal
  SelectScannedDrive,    // TabSheet_step1_selectscandrv
  FindYourFiles,         // TabSheet_step2_findyourfiles
  AfterFindLostData,     // TabSheet_step2_afterfindlostdata
  SelectSave,            // TabSheet_step3_selectsave
};

// The buttons of the pages, then Back and "&Close Wizard" of the panel below
// them.
enum class TWizardButton {
  Start,              // SpeedButtonStart
  DriveNotListed,     // SpeedButtonDriveNotListed
  WrongFormat,        // SpeedButtonWrongFormat
  FindLogDrvsQuick,   // SpeedButtonFindLogDrvsQuick
  FindLogDrvsNormal,  // SpeedButtonFindLogDrvsNormal
  DriveSelected,      // SpeedButtonDriveSelected
  SearchFiles,        // SpeedButtonSearchFiles
  SaveFiles,          // SpeedButtonSaveFiles
  FindLostData,       // SpeedButtonFindLostData
  SearchFiles2,       // SpeedButtonSearchFiles2
  SaveFiles3,         // SpeedButtonSaveFiles3
  SelectDriveWizard,  // SpeedButtonSelectDriveWizard
  ExitWizard,         // SpeedButtonExitWizard
  Back,               // BitBtnBack
  Close,              // Button9
};
inline constexpr size_t kWizardButtonCount = static_cast<size_t>(TWizardButton::Close) + 1;

// The page a button sits on; None for the panel's Back and Close, which every
// page shows.
TWizardPage WizardButtonPage(TWizardButton button);

// What the wizard has the rest of the program do.
class IWizardActions {
 public:
  virtual ~IWizardActions() = default;
  // The main window returns to its no-drive state and the drive dialog is
  // laid out for choosing a logical drive (only its logical tab, with OK) or
  // a physical one (only its physical tab, without OK), and shown.
  virtual void PrepareDriveDialog(bool physical) = 0;
  // The drive dialog offers its physical tab again beside the logical one.
  virtual void ShowPhysicalTab() = 0;
  // The main window's "Open &drive...".
  virtual void OpenDrive() = 0;
  // The drive dialog's quick or full scan of its selection, without asking
  // for a sector range.
  virtual void ScanForLostDrives(bool quick) = 0;
  // The drive dialog's OK: the selected drive is opened.
  virtual void ChooseDrive() = 0;
  // The main window's "&Find...", "&Save to..." and lost-data search (which
  // asks for no cluster range).
  virtual void FindFiles() = 0;
  virtual void SaveFiles() = 0;
  virtual void FindLostData() = 0;
  // Closes the wizard.
  virtual void CloseWizard() = 0;
  // The page (pageChanged) or the buttons' states changed.
  virtual void StateChanged(bool pageChanged) = 0;
};

class TWizardFlow {
 public:
  explicit TWizardFlow(IWizardActions& actions);

  // The welcome page, no previous page, physical-drive mode off, Back
  // disabled.
  void Start();
  // Shows page; the page shown so far becomes the previous page. Back is
  // enabled when there was a previous page, but never on the select-drive
  // page.
  void ShowPage(TWizardPage page);
  // A click on button: nothing when the button is disabled or not on the
  // current page.
  void Press(TWizardButton button);

  // Notifications. A drive was opened: the find-your-files page, its save
  // button disabled until something is selected.
  void DriveOpened();
  // Something is (flag) selected in the main window: both save buttons.
  void EnableSaveButtons(bool flag);
  // A logical drive (flag) is selected in the drive dialog: the full-scan,
  // drive-selected and wrong-format buttons; quick scan is for devices only.
  void EnableLogicalButtons(bool flag);
  // A device (flag) is selected in the drive dialog: the quick and full
  // scans; drive selected is for drives only.
  void EnablePhysicalButtons(bool flag);

  TWizardPage Page() const { return page_; }
  TWizardPage PreviousPage() const { return previous_; }
  bool PhysicalMode() const { return physical_; }
  bool Enabled(TWizardButton button) const { return enabled_[Index(button)]; }
  // A command of the main window runs for the find-your-files or the
  // after-lost-data page; their buttons wait.
  bool Busy() const { return busy_; }

 private:
  static size_t Index(TWizardButton button) { return static_cast<size_t>(button); }
  void SetEnabled(TWizardButton button, bool enabled);
  void Prepare(bool physical);
  void FullScan(TWizardButton pressed);
  // Runs command with the page's search, save and lost-data (or another
  // drive) buttons disabled; the save buttons then follow the selection.
  template <class Command>
  void WithPageButtonsDisabled(Command command);
  void ApplySaveButtons();
  void Back();

  IWizardActions& actions_;
  TWizardPage page_ = TWizardPage::None;
  TWizardPage previous_ = TWizardPage::None;
  bool physical_ = false;
  bool busy_ = false;
  // Whether the main window has a selection to save (the last flag of
  // EnableSaveButtons).
  bool saveAllowed_ = true;
  std::array<bool, kWizardButtonCount> enabled_{};
};
