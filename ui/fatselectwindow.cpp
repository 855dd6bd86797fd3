/*
 * Lets the user pick one line from a list that the caller supplies. The constructor lays out the
 * texts, the combo box and the buttons; Execute refills the combo box on each call, runs the
 * dialog modally and reports the choice as a position in that list.
 */
#include "ui/fatselectwindow.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/translate.h"
#include "ui/dialogbuttons.h"
#include "ui/qstringconv.h"

TFATSelectWindow::TFATSelectWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FATSelectDialog"));
  auto* text = new QLabel(
      ToQString(Translate("The data to be read is determined via corresponding clusters from:")), this);
  text->setWordWrap(true);
  combo_ = new QComboBox(this);
  combo_->setObjectName(QStringLiteral("ComboBoxFAT"));
  auto* note = new QLabel(
      ToQString(Translate("Note: Select 'no FAT' if data has been deleted or drive has been quick-formatted!")),
      this);
  note->setWordWrap(true);
  TDialogButtons buttons = MakeOkCancelRow(this, Translate("OK"), Translate("Cancel"));
  connect(buttons.ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(combo_);
  layout->addWidget(note);
  layout->addLayout(buttons.row);
}

bool TFATSelectWindow::Execute(const std::vector<std::u16string>& lines, int& index) {
  combo_->clear();
  for (const std::u16string& line : lines) combo_->addItem(ToQString(line));
  combo_->setCurrentIndex(index >= 0 && index < combo_->count() ? index : 0);
  if (exec() != QDialog::Accepted) return false;
  index = combo_->currentIndex();
  return true;
}
