/*
 * Builds the error prompt and carries the answer to the caller as the dialog's result code. Each
 * button ends the dialog through done with its own answer, which exec returns and Execute passes
 * on. Escape and closing are led to done as well, so they too give an answer.
 */
#include "ui/retryabortignorewindow.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/prompts.h"
#include "core/translate.h"
#include "ui/dialogbuttons.h"
#include "ui/qstringconv.h"

TRetryAbortIgnoreWindow::TRetryAbortIgnoreWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("RetryAbortIgnoreDlg"));
  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("Image1"));
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  icon->setFixedSize(32, 32);
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("Label1"));
  label_->setWordWrap(true);
  label_->setMinimumSize(303, 121);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto* buttons = new QGridLayout;
  // The click handler captures answer by value, since add has long returned when the button is
  // pressed.
  auto add = [&](const char* name, const std::u16string& text, int answer, int row, int column) {
    QPushButton* b = MakeDialogButton(this, text, name);
    connect(b, &QPushButton::clicked, this, [this, answer] { done(answer); });
    buttons->addWidget(b, row, column);
    return b;
  };
  add("RetryBtn", Translate("&Retry"), raRetry, 0, 0)->setDefault(true);
  add("IgnoreBtn", Translate("&Ignore"), raIgnore, 0, 1);
  add("AbortBtn", Translate("&Abort"), raAbort, 0, 2);
  add("RetryAllBtn", Translate("Retry &all"), raRetryAll, 1, 0);
  add("IgnoreAllBtn", Translate("Ignore a&ll"), raIgnoreAll, 1, 1);

  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addWidget(label_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
}

int TRetryAbortIgnoreWindow::Execute(const std::u16string& message, const std::u16string& caption) {
  label_->setText(ToQString(message));
  setWindowTitle(ToQString(caption));
  return exec();
}

// QDialog calls this for Escape; the inherited version would end with QDialog::Rejected instead of
// a value chosen from the prompt's answers.
void TRetryAbortIgnoreWindow::reject() { done(raAbort); }

void TRetryAbortIgnoreWindow::closeEvent(QCloseEvent* event) {
  // The inherited closeEvent is left out because it goes through reject, which would answer
  // raAbort. The visibility test keeps a close event that reaches an already hidden dialog from
  // setting another answer.
  if (isVisible()) done(raRetry);
  event->accept();
}
