/*
 * Holds the wizard as a small state machine: the current page, one previous page and an enabled
 * flag per button. A click enters through Press, which checks it against that state, then calls
 * actions_ for the real work and ShowPage for the page that follows. The main window and drive
 * dialog report back through DriveOpened and the Enable methods, which change the same flags.
 * Changes reach the window through StateChanged, after the fields are set, so the listener can
 * read them back from this object.
 */
#include "ui/wizardflow.h"

TWizardPage WizardButtonPage(TWizardButton button) {
  switch (button) {
    case TWizardButton::Start: return TWizardPage::Welcome;
    case TWizardButton::DriveNotListed:
    case TWizardButton::WrongFormat: return TWizardPage::SelectDrive;
    case TWizardButton::FindLogDrvsQuick: return TWizardPage::FindLostDrivesQuick;
    case TWizardButton::FindLogDrvsNormal: return TWizardPage::FindLostDrivesNormal;
    case TWizardButton::DriveSelected: return TWizardPage::SelectScannedDrive;
    case TWizardButton::SearchFiles:
    case TWizardButton::SaveFiles:
    case TWizardButton::FindLostData: return TWizardPage::FindYourFiles;
    case TWizardButton::SearchFiles2:
    case TWizardButton::SaveFiles3:
    case TWizardButton::SelectDriveWizard: return TWizardPage::AfterFindLostData;
    case TWizardButton::ExitWizard: return TWizardPage::SelectSave;
    case TWizardButton::Back:
    case TWizardButton::Close: break;
  }
  return TWizardPage::None;
}

TWizardFlow::TWizardFlow(IWizardActions& actions) : actions_(actions) {
  // The save buttons begin enabled too, in step with saveAllowed_, which starts true.
  enabled_.fill(true);
  enabled_[Index(TWizardButton::Back)] = false;
}

void TWizardFlow::SetEnabled(TWizardButton button, bool enabled) { enabled_[Index(button)] = enabled; }

void TWizardFlow::Start() {
  page_ = TWizardPage::Welcome;
  previous_ = TWizardPage::None;
  physical_ = false;
  busy_ = false;
  SetEnabled(TWizardButton::Back, false);
  actions_.StateChanged(true);
}

void TWizardFlow::ShowPage(TWizardPage page) {
  // Only one step is remembered, so this must run before page_ is overwritten; a caller that needs
  // the old previous_ has to copy it first, as Back does.
  previous_ = page_;
  SetEnabled(TWizardButton::Back, previous_ != TWizardPage::None && page != TWizardPage::SelectDrive);
  page_ = page;
  actions_.StateChanged(true);
}

void TWizardFlow::Prepare(bool physical) {
  physical_ = physical;
  actions_.PrepareDriveDialog(physical);
}

void TWizardFlow::ApplySaveButtons() {
  // Both conditions are needed: a selection reported while a command runs is remembered in
  // saveAllowed_ but enables nothing until busy_ clears.
  const bool enabled = saveAllowed_ && !busy_;
  SetEnabled(TWizardButton::SaveFiles, enabled);
  SetEnabled(TWizardButton::SaveFiles3, enabled);
}

template <class Command>
void TWizardFlow::WithPageButtonsDisabled(Command command) {
  static constexpr TWizardButton kOthers[] = {TWizardButton::SearchFiles, TWizardButton::FindLostData,
                                              TWizardButton::SearchFiles2, TWizardButton::SelectDriveWizard};
  busy_ = true;
  for (TWizardButton b : kOthers) SetEnabled(b, false);
  ApplySaveButtons();
  // The window must learn of the disabled buttons before command runs, since the next notification
  // comes only after it returns.
  actions_.StateChanged(false);
  command();
  busy_ = false;
  // These four come back unconditionally, while the save buttons are worked out again: with
  // saveAllowed_ false they stay disabled.
  for (TWizardButton b : kOthers) SetEnabled(b, true);
  ApplySaveButtons();
  actions_.StateChanged(false);
}

void TWizardFlow::FullScan(TWizardButton pressed) {
  SetEnabled(pressed, false);
  actions_.StateChanged(false);
  actions_.ScanForLostDrives(false);
  // Restored before Prepare, so a selection that the drive dialog reports while being laid out has
  // the last word on this flag.
  SetEnabled(pressed, true);
  Prepare(false);
  ShowPage(TWizardPage::SelectScannedDrive);
}

void TWizardFlow::Press(TWizardButton button) {
  if (!Enabled(button)) return;
  const TWizardPage home = WizardButtonPage(button);
  // A button of another page is ignored even when its flag is set: SaveFiles3 pressed on
  // FindYourFiles does nothing. Back and Close have no home page and pass.
  if (home != TWizardPage::None && home != page_) return;
  switch (button) {
    case TWizardButton::Start:
      // The page is set before OpenDrive because a drive opened during that call moves the wizard
      // on to FindYourFiles through DriveOpened; a later ShowPage would undo that.
      ShowPage(TWizardPage::SelectDrive);
      Prepare(false);
      actions_.OpenDrive();
      break;
    case TWizardButton::DriveNotListed:
      if (physical_) break;
      // Quick scan stays disabled until EnablePhysicalButtons reports a selected device.
      SetEnabled(TWizardButton::FindLogDrvsQuick, false);
      ShowPage(TWizardPage::FindLostDrivesQuick);
      Prepare(true);
      break;
    case TWizardButton::FindLogDrvsQuick:
      SetEnabled(TWizardButton::FindLogDrvsQuick, false);
      actions_.StateChanged(false);
      actions_.ScanForLostDrives(true);
      // The full scan waits for a new selection in the drive dialog, which either Enable method
      // for drives or devices can report.
      SetEnabled(TWizardButton::FindLogDrvsNormal, false);
      SetEnabled(TWizardButton::FindLogDrvsQuick, true);
      Prepare(false);
      actions_.ShowPhysicalTab();
      ShowPage(TWizardPage::FindLostDrivesNormal);
      break;
    case TWizardButton::FindLogDrvsNormal:
    case TWizardButton::WrongFormat: FullScan(button); break;
    case TWizardButton::DriveSelected: actions_.ChooseDrive(); break;
    case TWizardButton::SearchFiles:
    case TWizardButton::SearchFiles2: WithPageButtonsDisabled([this] { actions_.FindFiles(); }); break;
    case TWizardButton::SaveFiles:
    case TWizardButton::SaveFiles3:
      actions_.SaveFiles();
      ShowPage(TWizardPage::SelectSave);
      break;
    case TWizardButton::FindLostData:
      WithPageButtonsDisabled([this] { actions_.FindLostData(); });
      ShowPage(TWizardPage::AfterFindLostData);
      break;
    case TWizardButton::SelectDriveWizard:
      Prepare(false);
      ShowPage(TWizardPage::SelectDrive);
      actions_.OpenDrive();
      break;
    case TWizardButton::ExitWizard:
    case TWizardButton::Close: actions_.CloseWizard(); break;
    case TWizardButton::Back: Back(); break;
  }
}

void TWizardFlow::Back() {
  SetEnabled(TWizardButton::Back, false);
  // Copied because ShowPage replaces previous_ with the page being left.
  const TWizardPage target = previous_;
  switch (target) {
    case TWizardPage::SelectDrive:
      ShowPage(target);
      previous_ = TWizardPage::None;
      Prepare(false);
      actions_.OpenDrive();
      break;
    case TWizardPage::FindYourFiles:
    case TWizardPage::SelectSave:
    case TWizardPage::AfterFindLostData: ShowPage(target); break;
    case TWizardPage::FindLostDrivesQuick:
    case TWizardPage::FindLostDrivesNormal:
      Prepare(true);
      ShowPage(target);
      break;
    default: break;
  }
  // Back goes back one page only: it waits for the next page shown.
  previous_ = TWizardPage::None;
  SetEnabled(TWizardButton::Back, false);
  actions_.StateChanged(false);
}

void TWizardFlow::DriveOpened() {
  ShowPage(TWizardPage::FindYourFiles);
  // Cleared as well as the button, or the end of a file search would enable saving again through
  // ApplySaveButtons.
  saveAllowed_ = false;
  SetEnabled(TWizardButton::SaveFiles, false);
  actions_.StateChanged(false);
}

void TWizardFlow::EnableSaveButtons(bool flag) {
  saveAllowed_ = flag;
  ApplySaveButtons();
  actions_.StateChanged(false);
}

void TWizardFlow::EnableLogicalButtons(bool flag) {
  SetEnabled(TWizardButton::FindLogDrvsQuick, false);
  for (TWizardButton b : {TWizardButton::FindLogDrvsNormal, TWizardButton::DriveSelected, TWizardButton::WrongFormat})
    SetEnabled(b, flag);
  actions_.StateChanged(false);
}

void TWizardFlow::EnablePhysicalButtons(bool flag) {
  SetEnabled(TWizardButton::FindLogDrvsQuick, flag);
  SetEnabled(TWizardButton::FindLogDrvsNormal, flag);
  SetEnabled(TWizardButton::DriveSelected, false);
  actions_.StateChanged(false);
}
