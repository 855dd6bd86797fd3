/*
 * Checks that the status window follows a TStatusDialog: tests change the dialog and read the
 * result from the window's widgets. Input goes the other way, as the button, Escape and closing
 * set the dialog's Cancel flag. Show disables the main form and Hide enables it again, so the two
 * calls belong together.
 */
#include "ui/statuswindow.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/support/fakeclock.h"
#include "tests/support/fakemainform.h"

namespace {

using testsupport::FakeClock;
using testsupport::FakeMainForm;
using testsupport::ScopedMainForm;

class StatusWindowTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared: the clock and main form come before the
  // dialog, and the dialog before the window that refers to it.
  StatusWindowTest() : scoped(&mainForm), dialog(clock), window(dialog) {}

  QString LabelText(const char* name) { return window.findChild<QLabel*>(QString::fromLatin1(name))->text(); }

  FakeClock clock;
  FakeMainForm mainForm;
  ScopedMainForm scoped;
  TStatusDialog dialog;
  TStatusWindow window;
};

TEST_F(StatusWindowTest, ShowsTheDialogState) {
  dialog.Init(u"Saving files...", u"File: a.txt", u"two", u"", u"four", true, true, false);
  dialog.Total = 8;
  dialog.Show();
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(mainForm.Enabled());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Saving files..."));
  EXPECT_EQ(LabelText("Label1"), QStringLiteral("File: a.txt"));
  EXPECT_EQ(LabelText("Label4"), QStringLiteral("four"));
  dialog.AddProgress(2);
  // 2 of 8 steps are done, which is 25 percent.
  EXPECT_EQ(window.findChild<QProgressBar*>(QStringLiteral("ProgressBar1"))->value(), 25);
  EXPECT_FALSE(window.findChild<QWidget*>(QStringLiteral("Animate1"))->isVisibleTo(&window));
  clock.Advance(10000);
  dialog.AddProgress(2);
  // 4 of 8 steps took 10 seconds, so the remaining 4 are expected to take another 10.
  EXPECT_EQ(LabelText("Label5"), QStringLiteral("Time remaining: 10 second(s)"));
  dialog.SetTexts(u"", u"File: b.txt", u"", u"", u"");
  EXPECT_EQ(LabelText("Label1"), QStringLiteral("File: b.txt"));
  // An empty text leaves its label as it was, so "two" is still there.
  EXPECT_EQ(LabelText("Label2"), QStringLiteral("two"));
  dialog.Hide();
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(mainForm.Enabled());
}

TEST_F(StatusWindowTest, CancelButtonAndEscapeSetTheFlagAndKeepTheWindow) {
  for (bool escape : {false, true}) {
    dialog.Init(u"Scanning", u"", u"", u"", u"", false, false, true);
    dialog.Show();
    // In the second round this also shows that the flag set in the first round has been reset.
    ASSERT_FALSE(dialog.Cancel);
    if (escape)
      QTest::keyClick(&window, Qt::Key_Escape);
    else
      window.findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
    EXPECT_TRUE(dialog.Cancel);
    // Cancelling only sets the flag; the window stays until Hide is called.
    EXPECT_TRUE(window.isVisible());
    dialog.Hide();
  }
}

TEST_F(StatusWindowTest, ClosingSetsCancelAndKeepsMainWindowBlocked) {
  dialog.Init(u"Scanning", u"", u"", u"", u"", true, false, false);
  dialog.Show();
  window.close();
  EXPECT_TRUE(dialog.Cancel);
  EXPECT_FALSE(window.isVisible());
  // Closing takes the window away, but the main form stays disabled until the dialog itself is
  // hidden.
  EXPECT_FALSE(mainForm.Enabled());
  dialog.Hide();
  EXPECT_TRUE(mainForm.Enabled());
}

}  // namespace
