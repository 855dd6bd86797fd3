#include "ui/inputwindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/translate.h"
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
  auto* ok = new QPushButton(ToQString(Translate("&OK")), this);
  ok->setObjectName(QStringLiteral("OKBtn"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(ToQString(Translate("&Cancel")), this);
  cancel->setObjectName(QStringLiteral("CancelBtn"));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt_);
  layout->addWidget(edit_);
  layout->addLayout(buttons);
}

bool TInputWindow::Execute(const std::u16string& caption, const std::u16string& prompt, std::u16string& text) {
  setWindowTitle(ToQString(caption));
  prompt_->setText(ToQString(prompt));
  edit_->setText(ToQString(text));
  edit_->selectAll();
  edit_->setFocus();
  if (exec() != QDialog::Accepted) return false;
  text = FromQString(edit_->text());
  return true;
}
