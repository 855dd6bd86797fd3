/*
 * Asks for one text in a modal dialog. The constructor builds the controls once; each Execute call
 * loads them afresh from its arguments, runs the dialog and hands back the edit's text unparsed.
 */
#include "ui/inputwindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/translate.h"
#include "ui/dialogbuttons.h"
#include "ui/qstringconv.h"

TInputWindow::TInputWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("InputForm"));
  prompt_ = new QLabel(this);
  prompt_->setObjectName(QStringLiteral("PromptLabel"));
  prompt_->setWordWrap(true);
  QFont bold = prompt_->font();
  bold.setBold(true);
  prompt_->setFont(bold);
  edit_ = new QLineEdit(this);
  edit_->setObjectName(QStringLiteral("InputEdit"));
  TDialogButtons buttons = MakeOkCancelRow(this, Translate("&OK"), Translate("&Cancel"));
  connect(buttons.ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt_);
  layout->addWidget(edit_);
  layout->addLayout(buttons.row);
}

bool TInputWindow::Execute(const std::u16string& caption, const std::u16string& prompt, std::u16string& text) {
  setWindowTitle(ToQString(caption));
  prompt_->setText(ToQString(prompt));
  edit_->setText(ToQString(text));
  edit_->selectAll();
  edit_->setFocus();
  // Leaving before the assignment keeps the caller's text as it was. An empty edit confirmed with
  // OK still gives true, so judging the content is up to the caller.
  if (exec() != QDialog::Accepted) return false;
  text = FromQString(edit_->text());
  return true;
}
