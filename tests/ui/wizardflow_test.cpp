// The wizard's steps as a table: what each button does with the main window
// and the drive dialog and which page follows, Back, and the buttons' states
// that the main window and the drive dialog set.
#include "ui/wizardflow.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Button = TWizardButton;
using Page = TWizardPage;

// The same words go into the log as "show <page>" and into the tables' expected actions, so a word
// changed here must be changed there too. The switch has no default; a value without a case ends
// at "?".
const char* PageName(Page page) {
  switch (page) {
    case Page::None: return "none";
    case Page::Welcome: return "welcome";
    case Page::SelectDrive: return "select drive";
    case Page::FindLostDrivesQuick: return "quick";
    case Page::FindLostDrivesNormal: return "normal";
    case Page::SelectScannedDrive: return "scanned drive";
    case Page::FindYourFiles: return "find files";
    case Page::AfterFindLostData: return "after lost data";
    case Page::SelectSave: return "save";
  }
  return "?";
}

// Records every action in order; a page shown is "show <page>".
class RecordingActions : public IWizardActions {
 public:
  void PrepareDriveDialog(bool physical) override { log.push_back(physical ? "prepare physical" : "prepare logical"); }
  void ShowPhysicalTab() override { log.push_back("physical tab"); }
  void OpenDrive() override { log.push_back("open drive"); }
  void ScanForLostDrives(bool quick) override {
    log.push_back(quick ? "quick scan" : "full scan");
    // Runs while the flow's Press is still inside this command, so a test can look at the buttons
    // halfway or change them. Calling an empty std::function would throw, hence the check.
    if (during) during();
  }
  void ChooseDrive() override { log.push_back("choose drive"); }
  void FindFiles() override {
    log.push_back("find");
    if (during) during();
  }
  void SaveFiles() override { log.push_back("save"); }
  void FindLostData() override {
    log.push_back("lost data");
    if (during) during();
  }
  void CloseWizard() override { log.push_back("close"); }
  // A call with pageChanged false leaves no trace, so the expected actions name commands and pages
  // but not button states. The page is read from the flow during the call.
  void StateChanged(bool pageChanged) override {
    if (pageChanged && flow) log.push_back(std::string("show ") + PageName(flow->Page()));
  }

  // Not owned. Null until the body of the fixture's constructor sets it; a page change told before
  // that is not logged.
  const TWizardFlow* flow = nullptr;
  std::vector<std::string> log;
  // Runs inside the long commands (scans, searches).
  std::function<void()> during;
};

class WizardFlowTest : public ::testing::Test {
 protected:
  // Member order matters: actions is declared before flow, so it exists when flow is built from it
  // and is destroyed after it. Clearing the log after Start() leaves each test with its own
  // actions only.
  WizardFlowTest() : flow(actions) {
    actions.flow = &flow;
    flow.Start();
    actions.log.clear();
  }
  RecordingActions actions;
  TWizardFlow flow;
};

struct PressCase {
  const char* name;
  // For state that earlier buttons leave behind: Start and then DriveNotListed put the drive
  // dialog in physical mode.
  std::vector<Button> before;  // pressed from the welcome page first
  Page shown;                  // then this page is shown
  Button button;
  // Compared as a whole, so order counts and an extra action fails the case: "start" shows its
  // page before it prepares and opens the dialog, while "quick_scan" shows its page last.
  std::vector<std::string> actions;
  Page next;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// PressCase.
void PrintTo(const PressCase& c, std::ostream* out) { *out << c.name; }

class WizardPress : public WizardFlowTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(WizardPress, RunsTheCommandsAndShowsTheNextPage) {
  const PressCase& c = GetParam();
  for (Button b : c.before) flow.Press(b);
  flow.ShowPage(c.shown);
  // Drops what the presses and ShowPage above logged, so that only the tested button's actions are
  // compared.
  actions.log.clear();
  flow.Press(c.button);
  EXPECT_EQ(actions.log, c.actions);
  // One side is a std::string, so the texts are compared and not the pointers, and a failure
  // prints page names.
  EXPECT_EQ(PageName(flow.Page()), std::string(PageName(c.next)));
}

// The names become part of the test names, so they must be unique in this list and hold only
// letters, digits and underscores. In "not_listed_in_physical_mode_does_nothing" ShowPage returns
// to the drive page without leaving physical mode, so the button that works in "drive_not_listed"
// logs nothing.
INSTANTIATE_TEST_SUITE_P(
    Buttons, WizardPress,
    ::testing::Values(
        PressCase{"start", {}, Page::Welcome, Button::Start, {"show select drive", "prepare logical", "open drive"},
                  Page::SelectDrive},
        PressCase{"drive_not_listed",
                  {},
                  Page::SelectDrive,
                  Button::DriveNotListed,
                  {"show quick", "prepare physical"},
                  Page::FindLostDrivesQuick},
        PressCase{"not_listed_in_physical_mode_does_nothing",
                  {Button::Start, Button::DriveNotListed},
                  Page::SelectDrive,
                  Button::DriveNotListed,
                  {},
                  Page::SelectDrive},
        PressCase{"quick_scan",
                  {},
                  Page::FindLostDrivesQuick,
                  Button::FindLogDrvsQuick,
                  {"quick scan", "prepare logical", "physical tab", "show normal"},
                  Page::FindLostDrivesNormal},
        PressCase{"full_scan",
                  {},
                  Page::FindLostDrivesNormal,
                  Button::FindLogDrvsNormal,
                  {"full scan", "prepare logical", "show scanned drive"},
                  Page::SelectScannedDrive},
        PressCase{"wrong_format_is_a_full_scan",
                  {},
                  Page::SelectDrive,
                  Button::WrongFormat,
                  {"full scan", "prepare logical", "show scanned drive"},
                  Page::SelectScannedDrive},
        // The page changes when the main window tells that the drive opened.
        PressCase{"drive_selected", {}, Page::SelectScannedDrive, Button::DriveSelected, {"choose drive"},
                  Page::SelectScannedDrive},
        PressCase{"search", {}, Page::FindYourFiles, Button::SearchFiles, {"find"}, Page::FindYourFiles},
        PressCase{"save", {}, Page::FindYourFiles, Button::SaveFiles, {"save", "show save"}, Page::SelectSave},
        PressCase{"find_lost_data",
                  {},
                  Page::FindYourFiles,
                  Button::FindLostData,
                  {"lost data", "show after lost data"},
                  Page::AfterFindLostData},
        PressCase{"search_after_lost_data", {}, Page::AfterFindLostData, Button::SearchFiles2, {"find"},
                  Page::AfterFindLostData},
        PressCase{"save_after_lost_data_saves", {}, Page::AfterFindLostData, Button::SaveFiles3, {"save", "show save"},
                  Page::SelectSave},
        PressCase{"another_drive",
                  {},
                  Page::AfterFindLostData,
                  Button::SelectDriveWizard,
                  {"prepare logical", "show select drive", "open drive"},
                  Page::SelectDrive},
        PressCase{"exit", {}, Page::SelectSave, Button::ExitWizard, {"close"}, Page::SelectSave},
        PressCase{"close_wizard", {}, Page::FindLostDrivesQuick, Button::Close, {"close"}, Page::FindLostDrivesQuick},
        PressCase{"a_button_of_another_page_does_nothing", {}, Page::Welcome, Button::SaveFiles, {}, Page::Welcome}),
    [](const ::testing::TestParamInfo<PressCase>& info) { return std::string(info.param.name); });

struct BackCase {
  const char* name;
  // Shown in turn: Back is pressed on the last one and should lead to the one before it. A single
  // entry has the welcome page before it.
  std::vector<Page> shown;  // after the welcome page
  std::vector<std::string> actions;
  Page page;
  // The mode expected after Back: true where Back leads to one of the two pages that scan for lost
  // drives.
  bool physical;
};

void PrintTo(const BackCase& c, std::ostream* out) { *out << c.name; }

class WizardBack : public WizardFlowTest, public ::testing::WithParamInterface<BackCase> {};

// In "to_quick_scan" Back on the normal page must log "prepare physical" and "show quick" and
// leave physical mode on. In "not_to_the_welcome_page" the button is enabled, but the press logs
// nothing and keeps the page; it still uses up Back, as the later checks hold for that row too.
TEST_P(WizardBack, GoesBackOnePageOnly) {
  const BackCase& c = GetParam();
  for (Page p : c.shown) flow.ShowPage(p);
  actions.log.clear();
  ASSERT_TRUE(flow.Enabled(Button::Back));
  flow.Press(Button::Back);
  EXPECT_EQ(actions.log, c.actions);
  EXPECT_EQ(PageName(flow.Page()), std::string(PageName(c.page)));
  EXPECT_EQ(flow.PhysicalMode(), c.physical);
  // A second Back waits for another page.
  EXPECT_FALSE(flow.Enabled(Button::Back));
  // Back clears the remembered page instead of stepping to an earlier one, so there is no chain of
  // pages to walk.
  EXPECT_EQ(flow.PreviousPage(), Page::None);
  actions.log.clear();
  flow.Press(Button::Back);
  EXPECT_TRUE(actions.log.empty());
}

// Going back to the drive page shows it first, then prepares and opens the dialog; going back to a
// scan page prepares the dialog before the page is shown.
INSTANTIATE_TEST_SUITE_P(
    Pages, WizardBack,
    ::testing::Values(
        BackCase{"to_select_drive",
                 {Page::SelectDrive, Page::FindYourFiles},
                 {"show select drive", "prepare logical", "open drive"},
                 Page::SelectDrive,
                 false},
        BackCase{"to_find_files", {Page::FindYourFiles, Page::SelectSave}, {"show find files"}, Page::FindYourFiles,
                 false},
        BackCase{"to_after_lost_data",
                 {Page::AfterFindLostData, Page::SelectSave},
                 {"show after lost data"},
                 Page::AfterFindLostData,
                 false},
        BackCase{"to_quick_scan",
                 {Page::FindLostDrivesQuick, Page::FindLostDrivesNormal},
                 {"prepare physical", "show quick"},
                 Page::FindLostDrivesQuick,
                 true},
        BackCase{"to_full_scan",
                 {Page::FindLostDrivesNormal, Page::SelectScannedDrive},
                 {"prepare physical", "show normal"},
                 Page::FindLostDrivesNormal,
                 true},
        BackCase{"not_to_the_welcome_page", {Page::SelectScannedDrive}, {}, Page::SelectScannedDrive, false}),
    [](const ::testing::TestParamInfo<BackCase>& info) { return std::string(info.param.name); });

TEST_F(WizardFlowTest, BackIsDisabledAtTheStartAndOnTheSelectDrivePage) {
  EXPECT_FALSE(flow.Enabled(Button::Back));
  flow.ShowPage(Page::FindYourFiles);
  EXPECT_TRUE(flow.Enabled(Button::Back));
  flow.ShowPage(Page::SelectDrive);
  // A page was shown before this one, so it is the drive page that turns Back off, not the lack of
  // a previous page.
  EXPECT_FALSE(flow.Enabled(Button::Back));
  flow.Start();
  EXPECT_FALSE(flow.Enabled(Button::Back));
  EXPECT_EQ(flow.Page(), Page::Welcome);
}

TEST_F(WizardFlowTest, DriveDialogSelectionEnablesTheScanButtons) {
  struct Case {
    const char* name;
    bool physical;
    // The argument of the Enable call: whether the dialog has a drive or device selected.
    bool flag;
    bool quick, full, selected, wrongFormat;
  } cases[] = {
      {"drive selected", false, true, false, true, true, true},
      {"no drive", false, false, false, false, false, false},
      {"device selected", true, true, true, true, false, true},
      {"no device", true, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts as if a logical drive were selected. In "no device" the physical call must
    // then turn off the full scan and DriveSelected, while WrongFormat is expected to stay on.
    flow.EnableLogicalButtons(true);
    if (c.physical)
      flow.EnablePhysicalButtons(c.flag);
    else
      flow.EnableLogicalButtons(c.flag);
    EXPECT_EQ(flow.Enabled(Button::FindLogDrvsQuick), c.quick);
    EXPECT_EQ(flow.Enabled(Button::FindLogDrvsNormal), c.full);
    EXPECT_EQ(flow.Enabled(Button::DriveSelected), c.selected);
    EXPECT_EQ(flow.Enabled(Button::WrongFormat), c.wrongFormat);
  }
}

TEST_F(WizardFlowTest, AnOpenedDriveShowsTheFindPageWithSavingAfterASelection) {
  flow.ShowPage(Page::SelectScannedDrive);
  // The other half of the "drive_selected" case: that button only asks for the drive to be chosen,
  // and the page moves on with this call.
  flow.DriveOpened();
  EXPECT_EQ(flow.Page(), Page::FindYourFiles);
  EXPECT_FALSE(flow.Enabled(Button::SaveFiles));
  // One call governs the save buttons of both find pages, also that of the page not shown.
  flow.EnableSaveButtons(true);
  EXPECT_TRUE(flow.Enabled(Button::SaveFiles));
  EXPECT_TRUE(flow.Enabled(Button::SaveFiles3));
  flow.EnableSaveButtons(false);
  EXPECT_FALSE(flow.Enabled(Button::SaveFiles3));
}

TEST_F(WizardFlowTest, PageButtonsWaitForTheSearchAndSavingThenFollowsTheSelection) {
  flow.DriveOpened();
  std::vector<bool> states;
  actions.during = [&] {
    for (Button b : {Button::SearchFiles, Button::SaveFiles, Button::FindLostData}) states.push_back(flow.Enabled(b));
    // The search selects the Lost folder meanwhile.
    flow.EnableSaveButtons(true);
    // The selection has been told, but the button must stay off until the search ends.
    states.push_back(flow.Enabled(Button::SaveFiles));
  };
  flow.Press(Button::FindLostData);
  // Three states before EnableSaveButtons and one after it make four. The size is compared too, so
  // the test fails if the callback did not run.
  EXPECT_EQ(states, std::vector<bool>(4, false));
  EXPECT_TRUE(flow.Enabled(Button::SaveFiles3));
  EXPECT_TRUE(flow.Enabled(Button::SearchFiles2));
  EXPECT_TRUE(flow.Enabled(Button::SelectDriveWizard));
  EXPECT_FALSE(flow.Busy());
  // Nothing selected when the search ends: saving waits for a selection.
  states.clear();
  // Saving was on before this search, so its end must follow the last selection told, not restore
  // the earlier state.
  actions.during = [&] { flow.EnableSaveButtons(false); };
  flow.Press(Button::SearchFiles2);
  EXPECT_FALSE(flow.Enabled(Button::SaveFiles3));
  EXPECT_TRUE(flow.Enabled(Button::SearchFiles2));
}

TEST_F(WizardFlowTest, ScanButtonsAreDisabledWhileTheirScanRuns) {
  std::vector<bool> states;
  for (auto [page, button] : {std::pair{Page::FindLostDrivesQuick, Button::FindLogDrvsQuick},
                              std::pair{Page::FindLostDrivesNormal, Button::FindLogDrvsNormal}}) {
    flow.ShowPage(page);
    // Without a selected device the scan buttons are off, and the press would not reach the
    // callback.
    flow.EnablePhysicalButtons(true);
    // Before C++20 a lambda cannot capture a structured binding directly, hence the copy. It also
    // outlives the loop, where the quick scan below runs this callback again.
    actions.during = [&, b = button] { states.push_back(flow.Enabled(b)); };
    flow.Press(button);
  }
  // The outer parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(states, (std::vector<bool>{false, false}));
  // After the quick scan the full scan waits for a selection in the dialog.
  flow.ShowPage(Page::FindLostDrivesQuick);
  flow.EnablePhysicalButtons(true);
  flow.Press(Button::FindLogDrvsQuick);
  // The call before the press had turned the full scan on, so the quick scan itself must turn it
  // off, while its own button comes back.
  EXPECT_FALSE(flow.Enabled(Button::FindLogDrvsNormal));
  EXPECT_TRUE(flow.Enabled(Button::FindLogDrvsQuick));
}

}  // namespace
