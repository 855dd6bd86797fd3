/*
 * Edits a device's bad-sector ranges on a working copy that exists only as text in the list's
 * rows. Execute loads the copy with Fill, runs the dialog and writes it back with TakeRows after
 * OK; in between the buttons touch just the rows and the two edits. The current row is copied into
 * the edits, and Add and Apply carry the edits back into the list. Ranges typed by the user and
 * rows read back pass the same ParseSectorRange check.
 */
#include "ui/badsectorwindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/translate.h"
#include "engine/devices/device.h"
#include "ui/dialogbuttons.h"
#include "ui/qstringconv.h"

TBadSecDialog* BadSecDialog = nullptr;

// Reads decimal digits only: " 2048 " gives 2048, while an empty text, "1,000" or a number beyond
// 64 bits fails and leaves value untouched. A negative number passes here and is refused by
// ParseSectorRange.
bool ParseSectorNumber(const QString& text, int64_t& value) {
  bool ok = false;
  const qlonglong parsed = text.trimmed().toLongLong(&ok);
  if (!ok) return false;
  value = parsed;
  return true;
}

// Parses into locals, so first and last change only on success. "100" to "100" is a valid range of
// one sector; "200" to "100" is refused.
bool ParseSectorRange(const QString& from, const QString& to, int64_t& first, int64_t& last) {
  int64_t a = 0, b = 0;
  if (!ParseSectorNumber(from, a) || !ParseSectorNumber(to, b) || a < 0 || a > b) return false;
  first = a;
  last = b;
  return true;
}

TBadSecDialog::TBadSecDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("BadSecDialog"));
  setWindowTitle(ToQString(Translate("Input sectors to skip")));
  labelDrive_ = new QLabel(this);
  labelDrive_->setObjectName(QStringLiteral("LabelDrive"));
  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("XTreeBadSec"));
  list_->setColumnCount(2);
  list_->setHeaderLabels({ToQString(Translate("From")), ToQString(Translate("To"))});
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  editFrom_ = new QLineEdit(this);
  editFrom_->setObjectName(QStringLiteral("EditFrom"));
  editTo_ = new QLineEdit(this);
  editTo_->setObjectName(QStringLiteral("EditTo"));
  QPushButton* add = MakeDialogButton(this, Translate("&Add"), "Button1");
  QPushButton* remove = MakeDialogButton(this, Translate("&Delete"), "Button2");
  QPushButton* apply = MakeDialogButton(this, Translate("Apply"), "ElPopupButton1");
  checkAuto_ = new QCheckBox(ToQString(Translate("Automatically add  bad sectors detected to table")), this);
  checkAuto_->setObjectName(QStringLiteral("CheckBoxAddBadSecAutomatically"));
  TDialogButtons buttons = MakeOkCancelRow(this, Translate("OK"), Translate("Cancel"));
  connect(buttons.ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(add, &QPushButton::clicked, this, &TBadSecDialog::Button1Click);
  connect(remove, &QPushButton::clicked, this, &TBadSecDialog::Button2Click);
  connect(apply, &QPushButton::clicked, this, &TBadSecDialog::ElPopupButton1Click);
  // Both signals are needed: a click on the row that is already current changes no current item
  // but should reload the edits, while keyboard moves and setCurrentItem cause no click.
  connect(list_, &QTreeWidget::itemClicked, this, [this] { XTreeBadSecClick(); });
  connect(list_, &QTreeWidget::currentItemChanged, this, [this] { XTreeBadSecClick(); });

  auto* grid = new QGridLayout();
  grid->addWidget(new QLabel(ToQString(Translate("Drive:")), this), 0, 0);
  grid->addWidget(labelDrive_, 0, 1, 1, 3);
  grid->addWidget(new QLabel(ToQString(Translate("Sector range:")), this), 1, 0, Qt::AlignTop);
  grid->addWidget(list_, 1, 1, 1, 3);
  grid->addWidget(new QLabel(ToQString(Translate("From:")), this), 2, 0);
  grid->addWidget(editFrom_, 2, 1);
  grid->addWidget(new QLabel(ToQString(Translate("To:")), this), 2, 2);
  grid->addWidget(editTo_, 2, 3);
  auto* edits = new QHBoxLayout();
  edits->addStretch(1);
  edits->addWidget(add);
  edits->addWidget(remove);
  edits->addWidget(apply);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(edits);
  layout->addWidget(checkAuto_);
  layout->addLayout(buttons.row);
}

// Needs a device, which Execute checks beforehand. Clearing first drops the rows and edits left
// over from an earlier, perhaps cancelled, run.
void TBadSecDialog::Fill() {
  labelDrive_->setText(ToQString(device_->Name));
  checkAuto_->setChecked(device_->CollectBadSectors != 0);
  list_->clear();
  editFrom_->clear();
  editTo_->clear();
  for (const TBadSectorRange& range : device_->BadSectors) {
    auto* row = new QTreeWidgetItem(list_);
    row->setText(0, QString::number(range.First));
    row->setText(1, QString::number(range.Last));
  }
}

// Rebuilds the device's list from the rows without sorting or merging: rows 5 to 10 and 8 to 20
// are stored as two ranges.
void TBadSecDialog::TakeRows() {
  device_->CollectBadSectors = checkAuto_->isChecked() ? 1 : 0;
  device_->ClearBadSectors();
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = list_->topLevelItem(i);
    TBadSectorRange range;
    // Rows from the buttons have passed this check before; a range that came from the device with
    // its start after its end is dropped here.
    if (ParseSectorRange(row->text(0), row->text(1), range.First, range.Last)) device_->BadSectors.push_back(range);
  }
}

bool TBadSecDialog::Execute() {
  if (!device_) return false;
  Fill();
  if (exec() != QDialog::Accepted) return false;
  TakeRows();
  return true;
}

void TBadSecDialog::Button1Click() {
  int64_t first = 0, last = 0;
  if (!ParseSectorRange(editFrom_->text(), editTo_->text(), first, last)) return;
  auto* row = new QTreeWidgetItem(list_);
  row->setText(0, QString::number(first));
  row->setText(1, QString::number(last));
  // Making the row current triggers XTreeBadSecClick, which writes the row's numbers back into the
  // edits, so a typed "0100" then reads "100".
  list_->setCurrentItem(row);
  list_->scrollToItem(row);
}

// Deleting a QTreeWidgetItem also takes it out of its tree, and with no current row this deletes a
// null pointer, which does nothing.
void TBadSecDialog::Button2Click() { delete list_->currentItem(); }

void TBadSecDialog::ElPopupButton1Click() {
  QTreeWidgetItem* row = list_->currentItem();
  int64_t first = 0, last = 0;
  if (!row || !ParseSectorRange(editFrom_->text(), editTo_->text(), first, last)) return;
  // The row takes the text as typed, blanks included; TakeRows parses it again and accepts them.
  row->setText(0, editFrom_->text());
  row->setText(1, editTo_->text());
}

void TBadSecDialog::XTreeBadSecClick() {
  const QTreeWidgetItem* row = list_->currentItem();
  // With no current row the edits keep what the user has typed.
  if (!row) return;
  editFrom_->setText(row->text(0));
  editTo_->setText(row->text(1));
}
