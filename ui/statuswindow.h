// The window of the progress-and-cancel dialog: shows the state of the
// program's TStatusDialog and feeds its Cancel button and close button back
// to it. Minimizing it minimizes the whole program; restoring any window
// brings all back.
#pragma once

#include <QDialog>

#include "core/statusdlg.h"

class QLabel;
class QProgressBar;
class QPushButton;
class TSearchAnimation;

class TStatusWindow : public QDialog, public IStatusDialogView {
  Q_OBJECT

 public:
  // Attaches itself to dialog as its view (and detaches when destroyed).
  explicit TStatusWindow(TStatusDialog& dialog, QWidget* parent = nullptr);
  ~TStatusWindow() override;

  void SetCaption(const std::u16string& caption) override;
  void SetLine(int line, const std::u16string& text) override;
  void SetProgressVisible(bool visible) override;
  void SetProgressPosition(int percent) override;
  void SetTimeRemainingText(const std::u16string& text) override;
  void SetAnimationVisible(bool visible) override;
  void SetAnimationFrame(int frame) override;
  void SetShown(bool shown) override;

 protected:
  // Escape presses Cancel; the window stays up until the operation ends.
  void reject() override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void MinimizeApplication();
  void RestoreApplication();

  TStatusDialog& dialog_;
  QLabel* lines_[4];
  QProgressBar* bar_;
  QLabel* timeLabel_;
  TSearchAnimation* animation_;
  QPushButton* cancel_;
  bool applicationMinimized_ = false;
};
