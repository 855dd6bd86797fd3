// The wipe report, the bad-sector dialog and the exit dialog, offscreen.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "engine/devices/device.h"
#include "tests/support/casename.h"
#include "tests/support/fakebranding.h"
#include "tests/support/testsupport.h"
#include "tests/ui/modaldriver.h"
#include "ui/badsectorwindow.h"
#include "ui/exitdialog.h"
#include "ui/quitonsignal.h"
#include "ui/wipereportwindow.h"

namespace {

using testsupport::WhenModal;

// Drives the wipe report, bad-sector and exit dialogs through their named child widgets, then
// checks what they leave behind: a file, a device's sector ranges or a list of commands. Execute
// blocks while its dialog is open, so a test first registers a callback with WhenModal and only
// then calls Execute; the other way round nothing would close the dialog. The callback edits
// widgets and presses a button, and the result is checked after Execute returns. Child looks a
// widget up by object name, records a failure and gives null if it is absent, and Click builds on
// it.
template <class T, class W>
T* Child(W* window, const char* name) {
  // The template keyword is required because W is a template parameter; without it the compiler
  // would read the < as a comparison.
  T* child = window->template findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

template <class W>
void Click(W* window, const char* name) {
  if (auto* button = Child<QPushButton>(window, name)) button->click();
}

TEST(WipeReportWindow, SavedReportHoldsExactlyTheMemoLines) {
  TWipeform form;
  form.AddLine(u"first");
  form.Clear();
  form.AddLine(u"Wipe report of drive: \"C\"");
  form.AddLine(u"");
  form.AddLine(u"Datei gel\u00f6scht: a.txt");
  // The "first" line is absent because Clear removed it, and the empty line counts as a line of
  // its own.
  EXPECT_EQ(form.Lines(), (std::vector<std::u16string>{u"Wipe report of drive: \"C\"", u"", u"Datei gel\u00f6scht: a.txt"}));
  testsupport::TempDir dir;
  ASSERT_TRUE(form.WriteReport(dir.File("report.txt")));
  const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(dir.File("report.txt"));
  // The file is UTF-8 without a byte order mark, so U+00F6 becomes C3 B6. Every line ends in CR
  // LF, the last one too, and the empty line shows as two pairs in a row.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "Wipe report of drive: \"C\"\r\n\r\nDatei gel\xC3\xB6scht: a.txt\r\n");
  // The folder "missing" was never created, so the file cannot be opened and the failure comes
  // back as false.
  EXPECT_FALSE(form.WriteReport(dir.File("missing/report.txt")));
}

TEST(WipeReportWindow, OkClosesTheReport) {
  TWipeform form;
  form.AddLine(u"line");
  WhenModal<TWipeform>([](TWipeform* w) { Click(w, "ButtonOk"); });
  form.Execute();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(Child<QPlainTextEdit>(&form, "Memo1")->toPlainText(), QStringLiteral("line"));
}

class BadSecDialogTest : public ::testing::Test {
 protected:
  BadSecDialogTest() {
    device.Name = u"fixed disk #1";
    device.CollectBadSectors = 1;
    device.BadSectors = {{10, 20}, {100, 100}};
    // Execute needs a device: a dialog that never got one returns false, as the last check of the
    // cancel test shows.
    dialog.SetDevice(&device);
  }
  QTreeWidget* List() { return Child<QTreeWidget>(&dialog, "XTreeBadSec"); }
  void SetEdits(const char* from, const char* to) {
    Child<QLineEdit>(&dialog, "EditFrom")->setText(QString::fromLatin1(from));
    Child<QLineEdit>(&dialog, "EditTo")->setText(QString::fromLatin1(to));
  }
  // Runs the dialog; edit works on it while it is shown, then OK or Cancel.
  bool Run(std::function<void(TBadSecDialog*)> edit, const char* button) {
    WhenModal<TBadSecDialog>([edit, button](TBadSecDialog* w) {
      edit(w);
      Click(w, button);
    });
    return dialog.Execute();
  }

  TDevice device;
  TBadSecDialog dialog;
};

TEST_F(BadSecDialogTest, ShowsTheDeviceAndTakesValidRowsOnOk) {
  const bool ok = Run(
      [this](TBadSecDialog* w) {
        EXPECT_EQ(Child<QLabel>(w, "LabelDrive")->text(), QStringLiteral("fixed disk #1"));
        EXPECT_TRUE(Child<QCheckBox>(w, "CheckBoxAddBadSecAutomatically")->isChecked());
        // A failed ASSERT leaves only this lambda. Run still clicks the closing button afterwards,
        // so the dialog ends and the test does not hang.
        ASSERT_EQ(List()->topLevelItemCount(), 2);
        EXPECT_EQ(List()->topLevelItem(0)->text(0), QStringLiteral("10"));
        EXPECT_EQ(List()->topLevelItem(0)->text(1), QStringLiteral("20"));
        SetEdits("5", "7");
        w->Button1Click();
        // Invalid edits add nothing.
        for (auto [from, to] : {std::pair{"9", "3"}, std::pair{"-1", "4"}, std::pair{"x", "4"},
                                std::pair{"1", "99999999999999999999"}}) {
          // The pairs cover a reversed range, a negative number, text that is no number and a
          // value too large for 64 bits.
          SetEdits(from, to);
          w->Button1Click();
        }
        EXPECT_EQ(List()->topLevelItemCount(), 3);
        // Rows that became invalid are dropped on OK.
        List()->topLevelItem(1)->setText(1, QStringLiteral("50"));
        // Writing to the cells goes round the checks of the add button. Row 1 now reads 60 to 50,
        // a reversed range that only the check on OK can catch.
        List()->topLevelItem(1)->setText(0, QStringLiteral("60"));
        Child<QCheckBox>(w, "CheckBoxAddBadSecAutomatically")->setChecked(false);
      },
      "OKBtn");
  EXPECT_TRUE(ok);
  EXPECT_EQ(device.CollectBadSectors, 0);
  // Three rows were listed and the reversed one is dropped. The rest keep their list order, so 10
  // to 20 stays ahead of the later 5 to 7; nothing is sorted.
  ASSERT_EQ(device.BadSectors.size(), 2u);
  EXPECT_EQ(device.BadSectors[0].First, 10);
  EXPECT_EQ(device.BadSectors[0].Last, 20);
  EXPECT_EQ(device.BadSectors[1].First, 5);
  EXPECT_EQ(device.BadSectors[1].Last, 7);
}

TEST_F(BadSecDialogTest, ApplyDeleteAndSelectionFollowTheSelectedRow) {
  Run(
      [this](TBadSecDialog* w) {
        List()->setCurrentItem(List()->topLevelItem(1));
        // Selecting a row copies its range into the edits, which the apply button then writes back
        // to that same row.
        EXPECT_EQ(Child<QLineEdit>(w, "EditFrom")->text(), QStringLiteral("100"));
        SetEdits("200", "300");
        w->ElPopupButton1Click();
        EXPECT_EQ(List()->topLevelItem(1)->text(0), QStringLiteral("200"));
        SetEdits("300", "200");
        w->ElPopupButton1Click();
        // The reversed range 300 to 200 is refused and the row keeps its earlier 200.
        EXPECT_EQ(List()->topLevelItem(1)->text(0), QStringLiteral("200"));
        List()->setCurrentItem(List()->topLevelItem(0));
        w->Button2Click();
      },
      "OKBtn");
  // Row 0 (10 to 20) was deleted while selected, so the edited row 200 to 300 is all that reaches
  // the device.
  ASSERT_EQ(device.BadSectors.size(), 1u);
  EXPECT_EQ(device.BadSectors[0].First, 200);
  EXPECT_EQ(device.BadSectors[0].Last, 300);
}

TEST_F(BadSecDialogTest, CancelLeavesTheDeviceAndAnEmptyListClearsIt) {
  // The list is only a working copy: clearing it changes the device on OK, not on Cancel.
  EXPECT_FALSE(Run([this](TBadSecDialog*) { List()->clear(); }, "CancelBtn"));
  EXPECT_EQ(device.BadSectors.size(), 2u);
  EXPECT_TRUE(Run([this](TBadSecDialog*) { List()->clear(); }, "OKBtn"));
  EXPECT_TRUE(device.BadSectors.empty());
  TBadSecDialog none;
  // No callback is registered here, so Execute has to return by itself without opening a modal
  // loop.
  EXPECT_FALSE(none.Execute());
}

class ExitDialogTest : public ::testing::Test {
 protected:
  ExitDialogTest() {
    // Replacing the start hook keeps the tests from really shutting down the machine.
    // startSucceeds is read at each call, so a test can change it between runs.
    dialog.StartCommand = [this](const std::vector<std::string>& argv) {
      started.push_back(argv);
      return startSucceeds;
    };
  }
  TFormExitApp dialog;
  std::vector<std::vector<std::string>> started;
  bool startSucceeds = true;
};

TEST_F(ExitDialogTest, OkStartsTheChosenCommandOfTheBranding) {
  WhenModal<TFormExitApp>([](TFormExitApp* w) {
    EXPECT_TRUE(Child<QRadioButton>(w, "RadioButtonShutdown")->isChecked());
    Click(w, "ButtonOk");
  });
  // No branding is set for this run, so the built-in shutdown command, systemctl poweroff, is
  // used.
  EXPECT_TRUE(dialog.Execute());
  // The two spaces after loginctl check that the command is split on runs of blanks: three
  // arguments result, with no empty one between.
  testsupport::FakeBranding branding("[main]\nRebootCommand=/usr/bin/loginctl  reboot --now\n");
  dialog.Branding = &branding;
  WhenModal<TFormExitApp>([](TFormExitApp* w) {
    Child<QRadioButton>(w, "RadioButtonReboot")->setChecked(true);
    Click(w, "ButtonOk");
  });
  EXPECT_TRUE(dialog.Execute());
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"systemctl", "poweroff"}));
  EXPECT_EQ(started[1], (std::vector<std::string>{"/usr/bin/loginctl", "reboot", "--now"}));
}

TEST_F(ExitDialogTest, CancelOrAFailedStartKeepsTheProgramAndF10ClosesIt) {
  WhenModal<TFormExitApp>([](TFormExitApp* w) { Click(w, "ButtonCancel"); });
  EXPECT_FALSE(dialog.Execute());
  startSucceeds = false;
  WhenModal<TFormExitApp>([](TFormExitApp* w) { Click(w, "ButtonOk"); });
  // The command was tried and recorded, but a failed start gives false just as Cancel does.
  EXPECT_FALSE(dialog.Execute());
  WhenModal<TFormExitApp>([](TFormExitApp* w) { QTest::keyClick(w, Qt::Key_F10); });
  // F10 also returns true but starts no command, so F10Pressed is what tells this exit from a
  // started shutdown.
  EXPECT_TRUE(dialog.Execute());
  EXPECT_TRUE(dialog.F10Pressed());
  EXPECT_EQ(started.size(), 1u);  // only the failed start
}

TEST_F(ExitDialogTest, TerminationSignalEndsTheDialogWithoutACommand) {
  // This must exist before the signal is raised, since the default action of SIGTERM would end the
  // test process.
  TQuitOnSignal quit;
  WhenModal<TFormExitApp>([](TFormExitApp*) { std::raise(SIGTERM); });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_TRUE(quit.Requested());
  EXPECT_TRUE(started.empty());
  // The signal ended every event loop; one run of the application's own loop
  // lets later dialogs run theirs again.
  QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
  // The zero timer queued above fires once this loop runs and ends it; without it the call would
  // not return.
  QCoreApplication::exec();
}

}  // namespace
