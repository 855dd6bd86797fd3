// The two welcome dialogs: the remembered task, the main window's enabled
// state, and what RunSelectedAction does once a drive is open, with a fake
// main window and a recording program starter.
#include "ui/welcomedialog.h"

#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/devices/imagefiledevice.h"
#include "engine/devices/localdevice.h"
#include "platform/progpath.h"
#include "tests/support/fakebranding.h"
#include "tests/support/fakefs.h"
#include "tests/support/fakemainform.h"
#include "tests/support/logcapture.h"
#include "ui/forms.h"
#include "ui/welcomedialogstd.h"

namespace {

using namespace testsupport;

// Runs both welcome dialogs against a fake main form, so that choosing a task and carrying it out
// can be checked apart. A button click only records the task in the dialog. RunSelectedAction
// later looks at the form's state and its current drive, starts a program or drops the task, and
// sets the task back to wtNone. The fixture supplies the form, the drive and the branding, and
// collects program starts in a list instead of launching anything. The drive letter rule is also
// tested directly on devices, without a dialog.
struct Start {
  std::string program;
  std::vector<std::string> args;
};

// A main window browsing a drive on logical drive C:. There is no real main
// window (MainWindow stays nullptr), so only the engine-side surface acts.
class WelcomeTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so form exists before scoped_ takes its address and is
  // destroyed after it.
  WelcomeTest() : scoped_(&form), branding("[main]\n") {
    EXPECT_EQ(MainWindow, nullptr);
    local.Kind = ldLogicalDrive;
    // Drive numbers count from 1 for A, so 3 gives the "C:" expected by the email test.
    local.DriveNumber = 3;
    drive = MakeFakeDrive(u"C");
    drive->Device = &local;
    form.currDrv = drive.get();
    // With 2 the recorded task is carried out; the test that sets 1 expects it to be dropped.
    form.State = 2;
  }

  // A welcome dialog whose program starts are recorded.
  std::unique_ptr<TWelcomeDialog> Dialog() {
    auto dialog = std::make_unique<TWelcomeDialog>(nullptr, &branding);
    // The lambda writes into the fixture's list through this, so a dialog must not run an action
    // after the fixture is gone.
    dialog->SetProgramStarter([this](const std::string& program, const std::vector<std::string>& args) {
      starts.push_back({program, args});
      return 33;
    });
    return dialog;
  }

  FakeMainForm form;
  ScopedMainForm scoped_;
  FakeBranding branding;
  TLocalDevice local;
  std::unique_ptr<FakeDrive> drive;
  std::vector<Start> starts;
};

TEST_F(WelcomeTest, ShowingDisablesTheMainWindowAndHidingEnablesIt) {
  auto dialog = Dialog();
  dialog->ShowWelcome();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(dialog->Panel1()->isVisible());
  EXPECT_FALSE(form.Enabled());
  dialog->CancelBtnClick();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(form.Enabled());
  EXPECT_EQ(dialog->Task(), wtNone);
}

TEST_F(WelcomeTest, EmailTaskStartsTheMailReaderWithTheDriveLetter) {
  LogCapture log;
  auto dialog = Dialog();
  dialog->ShowWelcome();
  dialog->ButtonEmailClick();
  EXPECT_EQ(dialog->Task(), wtEmail);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(form.Enabled());
  // Nothing has been started up to here: the click stored the task, hid the dialog and enabled the
  // form.
  dialog->RunSelectedAction();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].program, ProgramFolder() + "postvane");
  EXPECT_EQ(starts[0].args, std::vector<std::string>{"C:"});
  EXPECT_EQ(log.Count("trying to execute with postvane at " + ProgramFolder() + "postvane"), 1);
  EXPECT_EQ(dialog->Task(), wtNone);
  // The task is carried out once.
  dialog->RunSelectedAction();
  EXPECT_EQ(starts.size(), 1u);
}

TEST_F(WelcomeTest, EmailTaskNamesTheReaderFromTheBranding) {
  FakeBranding named("[main]\npostvanepath=mailreader\n");
  // Dialog() would pass the fixture's branding, which names no reader, so this test builds its own
  // dialog.
  TWelcomeDialog dialog(nullptr, &named);
  dialog.SetProgramStarter([this](const std::string& program, const std::vector<std::string>& args) {
    starts.push_back({program, args});
    return 33;
  });
  dialog.ButtonEmailClick();
  dialog.RunSelectedAction();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].program, ProgramFolder() + "mailreader");
}

TEST_F(WelcomeTest, EmailTaskOnAnImageFileStartsNothing) {
  TImageFileDevice image;
  drive->Device = &image;
  auto dialog = Dialog();
  dialog->ButtonEmailClick();
  dialog->RunSelectedAction();
  EXPECT_TRUE(starts.empty());
  EXPECT_EQ(dialog->Task(), wtNone);
  // The local image dies before the fixture does, so the drive is pointed back at a device that
  // lives as long.
  drive->Device = &local;
}

TEST_F(WelcomeTest, WithoutAnOpenDriveTheTaskIsDropped) {
  form.State = 1;
  auto dialog = Dialog();
  dialog->ButtonEmailClick();
  dialog->RunSelectedAction();
  EXPECT_TRUE(starts.empty());
  EXPECT_EQ(dialog->Task(), wtNone);
}

TEST(MailReaderArgument, IsTheLetterOfALogicalDriveOnly) {
  struct Case {
    uint8_t kind;
    uint32_t number;
    const char* argument;
  } cases[] = {{ldLogicalDrive, 1, "A:"}, {ldLogicalDrive, 3, "C:"}, {ldLogicalDrive, 26, "Z:"},
               {ldLogicalDrive, 0, ""},   {ldLogicalDrive, 27, ""},  {ldPhysicalDisk, 128, ""}};
  for (const Case& c : cases) {
    TLocalDevice device;
    device.Kind = c.kind;
    device.DriveNumber = c.number;
    // The preset "x" shows that numbers outside 1 to 26, such as 0 and 27, really empty the
    // argument and do not just leave it alone.
    std::string argument = "x";
    EXPECT_TRUE(MailReaderDriveArgument(&device, argument)) << c.number;
    EXPECT_EQ(argument, c.argument) << c.number;
  }
  TImageFileDevice image;
  std::string argument;
  // False means there is no local device at all, while a local device without a letter gives true
  // and an empty argument.
  EXPECT_FALSE(MailReaderDriveArgument(&image, argument));
  EXPECT_FALSE(MailReaderDriveArgument(nullptr, argument));
}

TEST_F(WelcomeTest, StandardDialogSkipsAndKeepsItsOwnTask) {
  branding.helpsystem = false;
  TWelcomeDialogStd standard(nullptr, &branding);
  // isHidden reads the button's own hide flag; isVisible would be false for both dialogs because
  // neither has been shown yet.
  EXPECT_TRUE(standard.ButtonHelp()->isHidden());
  branding.helpsystem = true;
  TWelcomeDialogStd withHelp(nullptr, &branding);
  EXPECT_FALSE(withHelp.ButtonHelp()->isHidden());

  auto pro = Dialog();
  pro->ShowWelcome();
  standard.ShowWelcome();
  EXPECT_FALSE(form.Enabled());
  standard.OKBtnClick();
  EXPECT_FALSE(standard.isVisible());
  // The enabled state is not counted per dialog: two were shown, and the OK of one is enough to
  // restore it.
  EXPECT_TRUE(form.Enabled());
  standard.ButtonSearchClick();
  pro->ButtonEmailClick();
  EXPECT_EQ(standard.Task(), wtSearch);
  EXPECT_EQ(pro->Task(), wtEmail);
  pro->RunSelectedAction();
  standard.RunSelectedAction();
  // Only pro has the recording starter, so the single entry is its email task; the search task is
  // checked by its reset below.
  EXPECT_EQ(starts.size(), 1u);
  EXPECT_EQ(standard.Task(), wtNone);
}

}  // namespace
