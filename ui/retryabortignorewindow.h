// The read/write-error prompt: a message with the exclamation icon and the
// buttons Retry, Ignore, Abort, Retry all and Ignore all.
#pragma once

#include <QDialog>
#include <string>

class QLabel;

class TRetryAbortIgnoreWindow : public QDialog {
  Q_OBJECT

 public:
  explicit TRetryAbortIgnoreWindow(QWidget* parent = nullptr);
  // Shows message under caption modally; returns a TRetryAnswer: the button
  // pressed, raAbort for Escape, raRetry for the close button.
  int Execute(const std::u16string& message, const std::u16string& caption);

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QLabel* label_;
};
