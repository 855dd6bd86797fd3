/*
 * Makes a dialog's closing buttons and lines them up in a row. The dialog owns the buttons from
 * the start, but the row has no parent until the caller adds it to a layout.
 */
#include "ui/dialogbuttons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

#include "ui/qstringconv.h"

QPushButton* MakeDialogButton(QDialog* dialog, const std::u16string& text, const char* objectName) {
  auto* button = new QPushButton(ToQString(text), dialog);
  button->setObjectName(QString::fromLatin1(objectName));
  return button;
}

TDialogButtons MakeOkCancelRow(QDialog* dialog, const std::u16string& okText, const std::u16string& cancelText,
                               TEnterKey enter, QPushButton* leading) {
  TDialogButtons buttons;
  buttons.ok = MakeDialogButton(dialog, okText, "OKBtn");
  buttons.ok->setDefault(true);
  buttons.cancel = MakeDialogButton(dialog, cancelText, "CancelBtn");
  QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  if (enter == TEnterKey::Ok) {
    // A focused auto-default button takes Enter away from the default button, so the flag is
    // cleared on the buttons beside OK.
    buttons.cancel->setAutoDefault(false);
    if (leading) leading->setAutoDefault(false);
  }
  buttons.row = new QHBoxLayout;
  if (leading) buttons.row->addWidget(leading);
  buttons.row->addStretch();
  buttons.row->addWidget(buttons.ok);
  buttons.row->addWidget(buttons.cancel);
  return buttons;
}
