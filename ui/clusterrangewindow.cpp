/*
 * Connects two track bars and two text edits to a TClusterDialog, which holds the range. Each user
 * action is passed to that object, then Refresh reads its texts back, so the window shows what the
 * object made of the input.
 */
#include "ui/clusterrangewindow.h"

TClusterRangeWindow::TClusterRangeWindow(QWidget* parent)
    : TRangeWindow(parent, "ClusterDialog", 5,
                   {Translate("Start cluster"), "TrackBarStartClus", "EditStartClus",
                    &TClusterDialog::TrackBarStartClusChange},
                   {Translate("End cluster"), "TrackBarEndClus", "EditEndClus", &TClusterDialog::TrackBarEndClusChange}) {
  for (QLineEdit* edit : {startEdit_, endEdit_}) edit->setMinimumWidth(110);
  // textEdited is sent for the user's typing but not for setText, so Refresh can write the edits
  // without ending up here again.
  connect(startEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (dialog_) dialog_->EditStartClusChange(FromQString(text));
    Refresh();
  });
  connect(endEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (dialog_) dialog_->EditEndClusChange(FromQString(text));
    Refresh();
  });
  connect(apply_, &QPushButton::clicked, this, [this] {
    if (dialog_) dialog_->ApplyClick();
    Refresh();
  });
  connect(ok_, &QPushButton::clicked, this, [this] {
    if (dialog_ && dialog_->RangeAcceptable()) accept();
  });
}

void TClusterRangeWindow::Refresh() {
  TRangeWindow::Refresh();
  if (!dialog_) return;
  // Only texts that differ are set, so typing keeps its cursor.
  if (startEdit_->text() != ToQString(dialog_->StartText())) startEdit_->setText(ToQString(dialog_->StartText()));
  if (endEdit_->text() != ToQString(dialog_->EndText())) endEdit_->setText(ToQString(dialog_->EndText()));
  // Each handler in the constructor ends its change with Refresh, which keeps the button in step
  // with the range.
  ok_->setEnabled(dialog_->RangeAcceptable());
}
