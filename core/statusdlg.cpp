/*
 * Runs a progress dialog whose state lives in the object and is mirrored to an optional view. An
 * operation sets it up with Init and Show, reports work through AddProgress, asks TimeToUpdate
 * when to refresh its texts, polls Cancel and ends with Hide. AddProgress and TimeToUpdate share
 * lastUpdate_, which limits how often they redraw, and forceUpdate_ carries a redraw by the first
 * over to the second. Redraws and SetTexts pump messages, so a window event can set Cancel in the
 * middle of such a call.
 */
#include "core/statusdlg.h"

#include <algorithm>
#include <exception>

#include "core/debugbox.h"
#include "core/mainsurface.h"
#include "core/numbertext.h"
#include "core/rounding.h"
#include "core/translate.h"

TStatusDialog StatusDialog;

namespace {

// Runs one drawing call on the view; a failure there must not stop the
// operation, so it is logged and swallowed.
template <class F>
void Draw(IStatusDialogView* view, F f) {
  // Without a view nothing is drawn; callers store the state themselves, so SetView can show it
  // later.
  if (!view) return;
  try {
    f(*view);
  } catch (const std::exception& e) {
    DebugException("TStatusDialog.Draw", e, 3);
  } catch (...) {
  }
}

}  // namespace

TStatusDialog::TStatusDialog(const IClock& clock) : clock_(clock) {}

void TStatusDialog::SetView(IStatusDialogView* view) {
  view_ = view;
  Draw(view_, [&](IStatusDialogView& v) {
    v.SetCaption(caption_);
    for (int i = 0; i < 4; ++i) v.SetLine(i, lines_[i]);
    v.SetProgressVisible(progressVisible_);
    v.SetProgressPosition(position_);
    v.SetTimeRemainingText(timeText_);
    v.SetAnimationVisible(animationVisible_);
    v.SetAnimationFrame(frame_);
    // Comes last so that the window is filled before it appears.
    v.SetShown(visible_);
  });
}

void TStatusDialog::Init(const std::u16string& caption, const std::u16string& text1, const std::u16string& text2,
                         const std::u16string& text3, const std::u16string& text4, bool showProgress,
                         bool showTimeRemaining, bool showAnimation) {
  Cancel = false;
  animationVisible_ = showAnimation;
  Draw(view_, [&](IStatusDialogView& v) { v.SetAnimationVisible(showAnimation); });
  if (showProgress) {
    // ResetProgress leaves the time text alone, so an estimate from the previous operation is
    // emptied here.
    SetTimeText({});
    ResetProgress();
  } else {
    progressVisible_ = false;
    Draw(view_, [](IStatusDialogView& v) { v.SetProgressVisible(false); });
  }
  showTimeRemaining_ = showTimeRemaining;
  caption_ = caption;
  const std::u16string* texts[4] = {&text1, &text2, &text3, &text4};
  for (int i = 0; i < 4; ++i) lines_[i] = *texts[i];
  Draw(view_, [&](IStatusDialogView& v) {
    v.SetCaption(caption_);
    for (int i = 0; i < 4; ++i) v.SetLine(i, lines_[i]);
  });
}

void TStatusDialog::SetTexts(const std::u16string& caption, const std::u16string& text1,
                             const std::u16string& text2, const std::u16string& text3,
                             const std::u16string& text4) {
  if (!caption.empty()) {
    caption_ = caption;
    Draw(view_, [&](IStatusDialogView& v) { v.SetCaption(caption_); });
  }
  const std::u16string* texts[4] = {&text1, &text2, &text3, &text4};
  for (int i = 0; i < 4; ++i) {
    if (texts[i]->empty()) continue;
    lines_[i] = *texts[i];
    Draw(view_, [&](IStatusDialogView& v) { v.SetLine(i, lines_[i]); });
  }
  Pump();
}

void TStatusDialog::ResetProgress() {
  position_ = 0;
  progressVisible_ = true;
  Draw(view_, [](IStatusDialogView& v) {
    v.SetProgressPosition(0);
    v.SetProgressVisible(true);
  });
  done_ = 0;
  frame_ = 1;
  // Makes IntervalPassed true at once, so the first AddProgress redraws without waiting. Total is
  // not reset here; it stays the caller's to set.
  haveUpdate_ = false;
  periodRunning_ = false;
  elapsedMs_ = 0;
  forceUpdate_ = true;
}

bool TStatusDialog::IntervalPassed(int64_t now) const {
  // The comparison is strict: after an update at 1000 with an interval of 500, 1500 is too early
  // and 1501 passes.
  return !haveUpdate_ || lastUpdate_ + UpdateInterval < now;
}

void TStatusDialog::AddProgress(int64_t amount) {
  // Counted before the interval check, so amounts that cause no redraw still show up in the next
  // one.
  done_ += amount;
  int64_t now = clock_.NowMs();
  if (!IntervalPassed(now)) return;
  // lastUpdate_ moves to now below, which would make TimeToUpdate wait a full interval; the flag
  // lets it answer true for this redraw.
  forceUpdate_ = true;
  haveUpdate_ = true;
  lastUpdate_ = now;
  Redraw();
}

bool TStatusDialog::TimeToUpdate() {
  // This path neither redraws nor moves lastUpdate_, as AddProgress or ResetProgress has already
  // set the bar.
  if (forceUpdate_) {
    forceUpdate_ = false;
    AdvanceAnimation();
    return true;
  }
  int64_t now = clock_.NowMs();
  if (!IntervalPassed(now)) return false;
  Redraw();
  forceUpdate_ = false;
  haveUpdate_ = true;
  lastUpdate_ = now;
  AdvanceAnimation();
  return true;
}

void TStatusDialog::Redraw() {
  RedrawBar();
  RedrawTimeRemaining();
}

void TStatusDialog::RedrawBar() {
  // A zero total would divide by zero, so the bar is skipped, but messages are still pumped. 1 of
  // 8 is 12.5 percent and shows as 12; work beyond Total stays at 100.
  if (Total != 0) {
    double percent = static_cast<double>(done_) * 100.0 / static_cast<double>(Total);
    position_ = static_cast<int>(std::clamp<int64_t>(RoundHalfEven(percent), 0, 100));
    Draw(view_, [&](IStatusDialogView& v) { v.SetProgressPosition(position_); });
  }
  Pump();
}

void TStatusDialog::RedrawTimeRemaining() {
  if (!showTimeRemaining_) return;
  int64_t now = clock_.NowMs();
  // The first call, and the first after ResetTimeRemaining, opens a period at now and so adds no
  // time yet.
  if (!periodRunning_) {
    periodRunning_ = true;
    periodStart_ = now;
  }
  // A period of 2000 ms or less stays open, and its time is counted once a later call finds it
  // long enough.
  if (now - periodStart_ > kTimePeriodMs) {
    elapsedMs_ += now - periodStart_;
    periodStart_ = now;
    ShowEstimate();
  }
  Pump();
}

void TStatusDialog::ShowEstimate() {
  // Nothing done yet: no estimate is possible, so none is shown.
  if (done_ <= 0) {
    SetTimeText({});
    return;
  }
  int64_t seconds = elapsedMs_ / 1000;
  // Scales the elapsed time by Total / done_: with 250 of 1000 done in 30 seconds the total is
  // 120, which leaves 90 and shows 2 minutes, as 1.5 rounds to even.
  int64_t totalSeconds =
      RoundHalfEven(static_cast<double>(Total) * static_cast<double>(seconds) / static_cast<double>(done_));
  // Work beyond Total would make the rest negative, so it stops at 0.
  int64_t remaining = std::max<int64_t>(totalSeconds - seconds, 0);
  if (remaining <= 60) {
    SetTimeText(FormatCountText(Translate("Time remaining: %D second(s)"), remaining));
  } else {
    SetTimeText(FormatCountText(Translate("Time remaining: %D minute(s)"),
                                RoundHalfEven(static_cast<double>(remaining) / 60.0)));
  }
}

void TStatusDialog::SetTimeText(const std::u16string& text) {
  timeText_ = text;
  Draw(view_, [&](IStatusDialogView& v) { v.SetTimeRemainingText(timeText_); });
}

void TStatusDialog::AdvanceAnimation() {
  if (++frame_ > kAnimationFrames) frame_ = 1;
  Draw(view_, [&](IStatusDialogView& v) { v.SetAnimationFrame(frame_); });
}

void TStatusDialog::Pump() { ProcessMainFormMessages(); }

void TStatusDialog::Show() {
  Cancel = false;
  // Blocks just on the change from hidden to shown; together with the same test in Hide, repeated
  // calls do not send the enable callback twice.
  if (!visible_) BlockWindows(true);
  visible_ = true;
  Draw(view_, [](IStatusDialogView& v) { v.SetShown(true); });
}

void TStatusDialog::Hide() {
  Draw(view_, [](IStatusDialogView& v) { v.SetShown(false); });
  if (visible_) BlockWindows(false);
  visible_ = false;
}

void TStatusDialog::FormClose() { Cancel = true; }

void TStatusDialog::BlockWindows(bool block) {
  if (MainForm) MainForm->SetEnabled(!block);
  if (EnableOtherWindows) EnableOtherWindows(!block);
}
