/*
 * Checks the progress dialog for long operations: when it redraws, what the bar and the time
 * estimate show, and how it blocks other windows. An operation calls Init, sets Total, then
 * reports work through AddProgress and asks TimeToUpdate whether a redraw took place. Both compare
 * the fake clock with UpdateInterval, so a test has to advance the clock to get another redraw. An
 * attached view only mirrors the state the dialog keeps itself.
 */
#include "core/statusdlg.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fakeclock.h"
#include "tests/support/fakemainform.h"

namespace {

using testsupport::FakeClock;
using testsupport::FakeMainForm;
using testsupport::ScopedMainForm;

class StatusDialogTest : public ::testing::Test {
 protected:
  // The members are built in the order they are declared below: clock and mainForm must come
  // before scoped and dialog, which refer to them.
  StatusDialogTest() : scoped(&mainForm), dialog(clock) { dialog.UpdateInterval = 500; }

  // Starts an operation with the bar and the time estimate.
  void Start(int64_t total) {
    dialog.Init(u"Scanning", u"a", u"b", u"c", u"d", true, true, false);
    dialog.Total = total;
  }

  FakeClock clock;
  FakeMainForm mainForm;
  ScopedMainForm scoped;
  TStatusDialog dialog;
};

// A redraw made by AddProgress is reported by the next TimeToUpdate once, and the call after that
// returns false. The interval must be exceeded, not just reached: 500 ms after a redraw is too
// early and 501 is enough.
TEST_F(StatusDialogTest, FirstUpdateIsForcedThenIntervalRules) {
  Start(100);
  EXPECT_TRUE(dialog.TimeToUpdate());  // forced by the reset
  clock.Advance(10);
  dialog.AddProgress(1);  // no redraw yet: this one redraws at once
  EXPECT_TRUE(dialog.TimeToUpdate());
  clock.Advance(100);
  dialog.AddProgress(1);
  EXPECT_FALSE(dialog.TimeToUpdate());
  clock.Advance(500);  // 600 ms after the last redraw
  dialog.AddProgress(1);
  EXPECT_EQ(dialog.ProgressPosition(), 3);
  EXPECT_TRUE(dialog.TimeToUpdate());
  EXPECT_FALSE(dialog.TimeToUpdate());
  clock.Advance(500);  // exactly the interval: not yet
  EXPECT_FALSE(dialog.TimeToUpdate());
  clock.Advance(1);
  dialog.AddProgress(1);  // past the interval, the redraw happens here
  EXPECT_EQ(dialog.ProgressPosition(), 4);
  EXPECT_TRUE(dialog.TimeToUpdate());
}

TEST_F(StatusDialogTest, TimeToUpdateRedrawsWhenIntervalPassed) {
  Start(10);
  // Uses up the immediate first redraw and starts the interval, so that the next AddProgress is
  // held back.
  dialog.AddProgress(0);
  ASSERT_TRUE(dialog.TimeToUpdate());
  dialog.AddProgress(5);  // within the interval: no redraw
  // The 5 units are counted but not yet drawn. The later TimeToUpdate draws them as 5 of 10, or
  // 50.
  EXPECT_EQ(dialog.ProgressPosition(), 0);
  clock.Advance(501);
  EXPECT_TRUE(dialog.TimeToUpdate());
  EXPECT_EQ(dialog.ProgressPosition(), 50);
  EXPECT_FALSE(dialog.TimeToUpdate());
}

// With a total of 200 odd counts fall on halves: 1 is 0.5 and gives 0, 3 is 1.5 and gives 2, 5 is
// 2.5 and also gives 2. Counts beyond the total or below zero are held at 100 and 0.
TEST_F(StatusDialogTest, BarRoundsHalfToEvenAndStaysInRange) {
  struct Case {
    int64_t done, total;
    int position;
  } cases[] = {{1, 200, 0}, {3, 200, 2}, {5, 200, 2}, {7, 200, 4}, {199, 200, 100},
               {200, 200, 100}, {300, 200, 100}, {-5, 200, 0}, {1, 3, 33}, {2, 3, 67}};
  for (const Case& c : cases) {
    Start(c.total);
    clock.Advance(1000);
    dialog.AddProgress(c.done);
    EXPECT_EQ(dialog.ProgressPosition(), c.position) << c.done << "/" << c.total;
  }
}

// A total of 0 has no percentage, so the bar keeps its last position instead of dividing by zero.
// The work is still counted, 100 + 100 = 200.
TEST_F(StatusDialogTest, TotalZeroLeavesBarWhereItIs) {
  Start(200);
  dialog.AddProgress(100);
  ASSERT_EQ(dialog.ProgressPosition(), 50);
  dialog.Total = 0;
  clock.Advance(1000);
  dialog.AddProgress(100);
  EXPECT_EQ(dialog.ProgressPosition(), 50);
  EXPECT_EQ(dialog.Done(), 200);
}

TEST_F(StatusDialogTest, HalfDoneAfterTwoMinutesShowsTwoMinutes) {
  Start(1000);
  dialog.AddProgress(0);  // first redraw starts the measurement
  clock.Advance(120000);
  dialog.AddProgress(500);
  EXPECT_EQ(dialog.TimeRemainingText(), u"Time remaining: 2 minute(s)");
}

// Sixty seconds still print as seconds; from 61 on the text uses minutes, with halves rounded to
// even: 90 s is 1.5 and gives 2, 150 s is 2.5 and also gives 2, 151 s gives 3.
TEST_F(StatusDialogTest, SecondsUpToSixtyThenRoundedMinutes) {
  struct Case {
    int64_t remaining;
    std::u16string text;
  } cases[] = {{0, u"Time remaining: 0 second(s)"},   {59, u"Time remaining: 59 second(s)"},
               {60, u"Time remaining: 60 second(s)"}, {61, u"Time remaining: 1 minute(s)"},
               {90, u"Time remaining: 2 minute(s)"},  {150, u"Time remaining: 2 minute(s)"},
               {151, u"Time remaining: 3 minute(s)"}};
  for (const Case& c : cases) {
    // 10 s for 10 units of 10 + remaining: exactly `remaining` seconds left.
    Start(10 + c.remaining);
    dialog.AddProgress(0);
    clock.Advance(10000);
    dialog.AddProgress(10);
    EXPECT_EQ(dialog.TimeRemainingText(), c.text) << c.remaining;
  }
}

// With nothing done there is no speed to project from, so the text stays empty even after 5 s.
TEST_F(StatusDialogTest, NoEstimateWhileNothingIsDone) {
  Start(1000);
  dialog.AddProgress(0);
  clock.Advance(5000);
  dialog.AddProgress(0);
  EXPECT_EQ(dialog.TimeRemainingText(), u"");
}

// Ten units in 10 s leave 20 units, or 20 s. The reset then removes the 100 s pause from the
// measured time but keeps the work done. The next period adds 10 s and 10 units, so 20 units in 20
// s leave 10 s. If the pause were counted, the estimate would be 60 s.
TEST_F(StatusDialogTest, EstimateWaitsForTwoSecondPeriodsAndSkipsResetTime) {
  Start(30);
  dialog.AddProgress(0);
  clock.Advance(2000);  // not more than 2000 ms: no estimate yet
  dialog.AddProgress(1);
  EXPECT_EQ(dialog.TimeRemainingText(), u"");
  clock.Advance(8000);
  dialog.AddProgress(9);  // 10 of 30 after 10 s
  EXPECT_EQ(dialog.TimeRemainingText(), u"Time remaining: 20 second(s)");
  dialog.ResetTimeRemaining();  // a message box is up for 100 s
  clock.Advance(100000);
  // This call is needed to begin the period before the clock moves; the following 10 s are
  // measured from here.
  dialog.AddProgress(0);  // starts a new period
  clock.Advance(10000);
  dialog.AddProgress(10);  // 20 of 30 after 20 counted seconds
  EXPECT_EQ(dialog.TimeRemainingText(), u"Time remaining: 10 second(s)");
}

// The estimate is off while the bar is on, so the elapsed 10 s leave no text and the bar still
// moves to 50.
TEST_F(StatusDialogTest, WithoutTimeRemainingNoText) {
  dialog.Init(u"c", u"", u"", u"", u"", true, false, false);
  dialog.Total = 10;
  dialog.AddProgress(0);
  clock.Advance(10000);
  dialog.AddProgress(5);
  EXPECT_EQ(dialog.TimeRemainingText(), u"");
  EXPECT_EQ(dialog.ProgressPosition(), 50);
}

// An empty argument means "leave as it is" to SetTexts but "clear" to Init. SetTexts also pumps
// the main form's messages once, which Init does not.
TEST_F(StatusDialogTest, InitAndSetTexts) {
  dialog.Init(u"Caption", u"one", u"two", u"three", u"four", false, false, true);
  EXPECT_FALSE(dialog.ProgressVisible());
  EXPECT_TRUE(dialog.AnimationVisible());
  EXPECT_EQ(mainForm.pumps, 0);
  dialog.SetTexts(u"", u"", u"TWO", u"", u"FOUR");
  EXPECT_EQ(dialog.Caption(), u"Caption");
  EXPECT_EQ(dialog.Line(0), u"one");
  EXPECT_EQ(dialog.Line(1), u"TWO");
  EXPECT_EQ(dialog.Line(2), u"three");
  EXPECT_EQ(dialog.Line(3), u"FOUR");
  EXPECT_EQ(mainForm.pumps, 1);
  dialog.Init(u"Next", u"", u"", u"", u"", true, false, false);
  EXPECT_EQ(dialog.Line(0), u"");  // Init replaces every line
  EXPECT_TRUE(dialog.ProgressVisible());
}

TEST_F(StatusDialogTest, AnimationWrapsAfterLastFrame) {
  Start(0);
  EXPECT_EQ(dialog.AnimationFrame(), 1);
  // Frames count from 1, so kAnimationFrames - 1 redraws reach the last one. The frame advances
  // even though Start leaves the animation hidden.
  for (int i = 0; i < TStatusDialog::kAnimationFrames - 1; ++i) {
    clock.Advance(501);
    ASSERT_TRUE(dialog.TimeToUpdate());
  }
  EXPECT_EQ(dialog.AnimationFrame(), TStatusDialog::kAnimationFrames);
  clock.Advance(501);
  ASSERT_TRUE(dialog.TimeToUpdate());
  EXPECT_EQ(dialog.AnimationFrame(), 1);
}

// Closing the window counts as cancelling, just like the button. Hide leaves the flag set, and
// both Init and Show clear it, so an operation has to read Cancel before either is called again.
TEST_F(StatusDialogTest, CancelFlagLifecycle) {
  dialog.Show();
  dialog.CancelBtnClick();
  EXPECT_TRUE(dialog.Cancel);
  dialog.Hide();
  EXPECT_TRUE(dialog.Cancel);  // the operation still sees it after hiding
  Start(10);                   // the next operation starts clean
  EXPECT_FALSE(dialog.Cancel);
  dialog.Show();
  dialog.FormClose();
  EXPECT_TRUE(dialog.Cancel);
  dialog.Show();
  EXPECT_FALSE(dialog.Cancel);
}

// Blocking is tied to Show and Hide, not to whether the window is visible. Repeated calls must not
// add a second change, so both records hold exactly one false and one true.
TEST_F(StatusDialogTest, ShowingBlocksMainWindowAndWizardUntilHidden) {
  std::vector<bool> wizard;
  dialog.EnableOtherWindows = [&](bool enabled) { wizard.push_back(enabled); };
  dialog.Show();
  EXPECT_FALSE(mainForm.Enabled());
  dialog.Show();  // showing again blocks nothing twice
  dialog.FormClose();
  EXPECT_FALSE(mainForm.Enabled());  // still blocked until the operation ends
  dialog.Hide();
  EXPECT_TRUE(mainForm.Enabled());
  dialog.Hide();
  EXPECT_EQ(mainForm.enabledChanges, (std::vector<bool>{false, true}));
  EXPECT_EQ(wizard, (std::vector<bool>{false, true}));
}

class RecordingView : public IStatusDialogView {
 public:
  void SetCaption(const std::u16string& c) override { caption = c; }
  void SetLine(int line, const std::u16string& text) override { lines[line] = text; }
  void SetProgressVisible(bool v) override { barVisible = v; }
  void SetProgressPosition(int p) override {
    // Throws before storing, so position keeps the last value that was really drawn.
    if (failBar) throw std::runtime_error("draw failed");
    position = p;
  }
  void SetTimeRemainingText(const std::u16string& t) override { time = t; }
  void SetAnimationVisible(bool v) override { animation = v; }
  void SetAnimationFrame(int f) override { frame = f; }
  void SetShown(bool s) override { shown = s; }
  std::u16string caption, lines[4], time;
  bool barVisible = false, animation = false, shown = false, failBar = false;
  // -1 is no bar position, so a view that was never drawn to can be told from one at 0.
  int position = -1, frame = 0;
};

TEST_F(StatusDialogTest, ViewShowsStateAndDrawingErrorsAreSwallowed) {
  RecordingView view;
  dialog.Init(u"Cap", u"1", u"2", u"3", u"4", true, true, true);
  // Attaching passes on the state set by the earlier Init, so a view may be connected late and
  // still show the right texts.
  dialog.SetView(&view);
  EXPECT_EQ(view.caption, u"Cap");
  EXPECT_EQ(view.lines[3], u"4");
  EXPECT_TRUE(view.barVisible);
  dialog.Total = 4;
  dialog.AddProgress(1);
  EXPECT_EQ(view.position, 25);
  dialog.Show();
  EXPECT_TRUE(view.shown);
  view.failBar = true;
  clock.Advance(1000);
  dialog.AddProgress(1);
  // The dialog's own position reaches 2 of 4, or 50, although the view threw. A drawing error must
  // not reach the running operation, and the view stays at 25.
  EXPECT_EQ(dialog.ProgressPosition(), 50);
  EXPECT_EQ(view.position, 25);
  dialog.Hide();
  EXPECT_FALSE(view.shown);
  // The view is local to this test and is destroyed before the fixture's dialog, so it is detached
  // first to leave no dangling pointer.
  dialog.SetView(nullptr);
}

}  // namespace
