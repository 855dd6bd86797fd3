// The progress-and-cancel dialog of long operations: caption, four lines of
// text, a progress bar with a time-remaining estimate, an animation and the
// Cancel flag that the operation polls. This is its state and behaviour; the
// window that shows it is attached as a view, so the engine runs (and is
// tested) without one. It pumps messages and disables the main window through
// the main-window surface.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/tickclock.h"

// What the window shows. Every call only displays; the dialog keeps the state.
class IStatusDialogView {
 public:
  virtual ~IStatusDialogView() = default;
  virtual void SetCaption(const std::u16string& caption) = 0;
  // line is 0..3 (the four text lines).
  virtual void SetLine(int line, const std::u16string& text) = 0;
  virtual void SetProgressVisible(bool visible) = 0;
  // percent is 0..100.
  virtual void SetProgressPosition(int percent) = 0;
  virtual void SetTimeRemainingText(const std::u16string& text) = 0;
  virtual void SetAnimationVisible(bool visible) = 0;
  // frame is 1..TStatusDialog::kAnimationFrames.
  virtual void SetAnimationFrame(int frame) = 0;
  virtual void SetShown(bool shown) = 0;
};

class TStatusDialog {
 public:
  static constexpr int kAnimationFrames = 29;
  // A time-remaining period must last longer than this before it counts.
  static constexpr int64_t kTimePeriodMs = 2000;

  explicit TStatusDialog(const IClock& clock = SystemClock());
  TStatusDialog(const TStatusDialog&) = delete;
  TStatusDialog& operator=(const TStatusDialog&) = delete;

  // Set by the Cancel button and by closing the window; cleared when an
  // operation starts (Init) and when the dialog is shown. Loops poll it.
  bool Cancel = false;
  // Progress total in the caller's units; 0 leaves the bar where it is.
  int64_t Total = 0;
  // The amount StepProgress adds.
  int64_t Step = 1;
  // Minimum time between two redraws, in milliseconds.
  int64_t UpdateInterval = 500;
  // Called with false while the dialog is shown and with true when it is
  // hidden again, for the windows besides the main window that it blocks
  // (the wizard). Optional.
  std::function<void(bool enabled)> EnableOtherWindows;

  // Attaches the window (not owned; nullptr detaches) and shows the current
  // state in it.
  void SetView(IStatusDialogView* view);

  // Starts an operation: caption and the four lines (each replaced, also by
  // an empty text), the animation shown or hidden, with showProgress the
  // time text emptied and the progress reset, else the bar hidden. Clears
  // Cancel. Pumps no messages.
  void Init(const std::u16string& caption, const std::u16string& text1, const std::u16string& text2,
            const std::u16string& text3, const std::u16string& text4, bool showProgress, bool showTimeRemaining,
            bool showAnimation);
  // Replaces the caption and those lines whose new text is not empty, then
  // pumps messages.
  void SetTexts(const std::u16string& caption, const std::u16string& text1, const std::u16string& text2,
                const std::u16string& text3, const std::u16string& text4);
  // Bar at 0 and shown, nothing done, animation at frame 1, no redraw yet,
  // the time measurement restarted, and the next TimeToUpdate forced.
  void ResetProgress();
  void SetShowTimeRemaining(bool show) { showTimeRemaining_ = show; }
  // Ends the current measuring period without counting it (use it before a
  // message box, so the time the user spends there does not count).
  void ResetTimeRemaining() { periodRunning_ = false; }
  // Adds to the work done; redraws the bar and the estimate when the
  // interval has passed and then makes the next TimeToUpdate return true.
  void AddProgress(int64_t amount);
  void StepProgress() { AddProgress(Step); }
  // True when the caller should refresh its texts now: after a redraw by
  // AddProgress, or when the interval has passed (then it redraws itself).
  // Each true answer advances the animation by one frame.
  bool TimeToUpdate();

  // Shows the window modeless: clears Cancel and disables the main window and
  // the other blocked windows.
  void Show();
  // Hides the window and enables the main window and the other windows again.
  void Hide();
  bool Visible() const { return visible_; }

  // Window events.
  void CancelBtnClick() { Cancel = true; }
  // The window was closed by the user: sets Cancel. The windows stay blocked
  // until the operation hides the dialog.
  void FormClose();

  // What the window shows.
  int64_t Done() const { return done_; }
  const std::u16string& Caption() const { return caption_; }
  const std::u16string& Line(int line) const { return lines_[line & 3]; }
  bool ProgressVisible() const { return progressVisible_; }
  int ProgressPosition() const { return position_; }
  const std::u16string& TimeRemainingText() const { return timeText_; }
  bool AnimationVisible() const { return animationVisible_; }
  int AnimationFrame() const { return frame_; }

 private:
  bool IntervalPassed(int64_t now) const;
  void Redraw();
  void RedrawBar();
  void RedrawTimeRemaining();
  void ShowEstimate();
  void AdvanceAnimation();
  void SetTimeText(const std::u16string& text);
  void Pump();
  void BlockWindows(bool block);

  const IClock& clock_;
  IStatusDialogView* view_ = nullptr;
  int64_t done_ = 0;
  bool haveUpdate_ = false;
  int64_t lastUpdate_ = 0;
  bool periodRunning_ = false;
  int64_t periodStart_ = 0;
  int64_t elapsedMs_ = 0;
  bool showTimeRemaining_ = false;
  bool forceUpdate_ = false;
  bool visible_ = false;
  std::u16string caption_;
  std::u16string lines_[4];
  bool progressVisible_ = false;
  int position_ = 0;
  std::u16string timeText_;
  bool animationVisible_ = false;
  int frame_ = 1;
};

// The one progress dialog of the program. The user interface attaches its
// window at start-up.
extern TStatusDialog StatusDialog;
