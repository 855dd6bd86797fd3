/*
 * Connects two spin edits to the range held by the dialog object. An edit's text goes to the
 * dialog when editing finishes or a step is made, and Refresh then shows the dialog's own texts in
 * both edits. Apply and OK send both edits through CommitEdits first, so the latest typed text is
 * offered before they act.
 */
#include "ui/sectorrangewindow.h"

TSectorRangeWindow::TSectorRangeWindow(QWidget* parent)
    : TRangeWindow(parent, "SectorDialog", 10,
                   {Translate("Start sector"), "TrackBarStartSec", "EditStartSec",
                    &TSectorDialog::TrackBarStartSecChanging},
                   {Translate("End sector"), "TrackBarEndSec", "EditEndSec", &TSectorDialog::TrackBarEndSecChanging}) {
  info_ = new QLabel(this);
  info_->setObjectName(QStringLiteral("LabelInfo"));
  info_->setWordWrap(true);
  // Between the size and the groups.
  layout_->insertWidget(1, info_);

  // dialog_ is set only while Execute runs, so a signal arriving at another time changes nothing.
  auto startEdited = [this] {
    if (dialog_) dialog_->EditStartSecChange(FromQString(startEdit_->Text()));
    Refresh();
  };
  auto endEdited = [this] {
    if (dialog_) dialog_->EditEndSecChange(FromQString(endEdit_->Text()));
    Refresh();
  };
  connect(startEdit_, &QAbstractSpinBox::editingFinished, this, startEdited);
  connect(startEdit_, &TInt64SpinBox::Stepped, this, startEdited);
  connect(endEdit_, &QAbstractSpinBox::editingFinished, this, endEdited);
  connect(endEdit_, &TInt64SpinBox::Stepped, this, endEdited);
  connect(apply_, &QPushButton::clicked, this, [this] {
    CommitEdits();
    if (dialog_) dialog_->ApplyClick();
    Refresh();
  });
  connect(ok_, &QPushButton::clicked, this, [this] {
    CommitEdits();
    accept();
  });
}

void TSectorRangeWindow::CommitEdits() {
  if (!dialog_) return;
  // Either edit may hold a value that only fits once the other one is
  // taken, so the start is offered again after the end.
  std::u16string start = FromQString(startEdit_->Text());
  // Say 10 to 20 is to become 30 to 40: if the dialog refuses a start beyond the end, 30 fails
  // while the end is 20, and succeeds on the second offer once 40 is in.
  dialog_->EditStartSecChange(start);
  dialog_->EditEndSecChange(FromQString(endEdit_->Text()));
  dialog_->EditStartSecChange(start);
  Refresh();
}

// Execute sets dialog_ before calling this, so no null check is needed. The bounds are in place
// before the first Refresh puts texts into the edits.
void TSectorRangeWindow::Activated() {
  info_->setText(ToQString(dialog_->InfoText));
  for (TInt64SpinBox* edit : {startEdit_, endEdit_}) edit->SetRange(dialog_->LowestSector, dialog_->HighestSector);
}

void TSectorRangeWindow::Refresh() {
  TRangeWindow::Refresh();
  // The base Refresh returns early without a dialog, but that ends only its own work, so the test
  // is needed here too.
  if (!dialog_) return;
  startEdit_->SetText(ToQString(dialog_->StartText()));
  endEdit_->SetText(ToQString(dialog_->EndText()));
}
