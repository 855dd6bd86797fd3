// The frame the sector- and cluster-range windows share: "Size to scan:"
// with the size, a start and an end group each holding a track bar beside an
// edit, and the buttons Apply, OK and Cancel, Enter pressing OK. Dialog holds
// the range's rules (TSectorDialog, TClusterDialog); Edit is the edit widget.
// The bars are wired to the dialog here; a window wires its edits, Apply and
// OK, and shows its edits' texts in Refresh.
#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <string>

#include "core/translate.h"
#include "ui/dialogbuttons.h"
#include "ui/qstringconv.h"

template <class Dialog, class Edit>
class TRangeWindow : public QDialog {
 public:
  // Shows dialog's range (activating it first); true on OK. Cancel, Escape
  // and closing answer false.
  bool Execute(Dialog& dialog);

 protected:
  // One end of the range: its group's caption until the dialog gives one,
  // the object names of its bar and edit, and the dialog's handler of the
  // bar's moves.
  struct TEnd {
    std::u16string caption;
    const char* barName;
    const char* editName;
    void (Dialog::*barMoved)(int);
  };

  TRangeWindow(QWidget* parent, const char* objectName, int tickInterval, const TEnd& start, const TEnd& end);

  // Shows the dialog's size, captions and bar positions (the bars without
  // signalling); nothing without a dialog. The windows add their edits.
  virtual void Refresh();
  // Called by Execute once the dialog is activated, before the first
  // Refresh.
  virtual void Activated() {}

  Dialog* dialog_ = nullptr;
  QVBoxLayout* layout_;
  QLabel* size_;
  QGroupBox* startGroup_;
  QGroupBox* endGroup_;
  QSlider* startBar_;
  QSlider* endBar_;
  Edit* startEdit_;
  Edit* endEdit_;
  QPushButton* apply_;
  QPushButton* ok_;

 private:
  // Makes an end's group with its bar and edit; they are created in this
  // order, which is their tab order.
  QGroupBox* MakeEnd(const TEnd& end, int tickInterval, QSlider*& bar, Edit*& edit);
};

template <class Dialog, class Edit>
TRangeWindow<Dialog, Edit>::TRangeWindow(QWidget* parent, const char* objectName, int tickInterval,
                                         const TEnd& start, const TEnd& end)
    : QDialog(parent) {
  setObjectName(QString::fromLatin1(objectName));
  auto* sizeCaption = new QLabel(ToQString(Translate("Size to scan:")), this);
  size_ = new QLabel(this);
  size_->setObjectName(QStringLiteral("LabelSize"));
  startGroup_ = MakeEnd(start, tickInterval, startBar_, startEdit_);
  endGroup_ = MakeEnd(end, tickInterval, endBar_, endEdit_);
  apply_ = MakeDialogButton(this, Translate("Apply"), "ApplyBtn");
  TDialogButtons buttons = MakeOkCancelRow(this, Translate("OK"), Translate("Cancel"), TEnterKey::Ok, apply_);
  ok_ = buttons.ok;

  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(sizeCaption);
  sizeRow->addWidget(size_, 1);
  layout_ = new QVBoxLayout(this);
  layout_->addLayout(sizeRow);
  layout_->addWidget(startGroup_);
  layout_->addWidget(endGroup_);
  layout_->addLayout(buttons.row);
  setMinimumWidth(420);

  auto wire = [this](QSlider* bar, void (Dialog::*moved)(int)) {
    connect(bar, &QSlider::valueChanged, this, [this, moved](int position) {
      if (dialog_) (dialog_->*moved)(position);
      Refresh();
    });
  };
  wire(startBar_, start.barMoved);
  wire(endBar_, end.barMoved);
}

template <class Dialog, class Edit>
QGroupBox* TRangeWindow<Dialog, Edit>::MakeEnd(const TEnd& end, int tickInterval, QSlider*& bar, Edit*& edit) {
  auto* group = new QGroupBox(ToQString(end.caption), this);
  bar = new QSlider(Qt::Horizontal, group);
  bar->setObjectName(QString::fromLatin1(end.barName));
  bar->setRange(0, Dialog::kTrackMax);
  bar->setTickPosition(QSlider::TicksBelow);
  bar->setTickInterval(tickInterval);
  edit = new Edit(group);
  edit->setObjectName(QString::fromLatin1(end.editName));
  auto* row = new QHBoxLayout(group);
  row->addWidget(bar, 1);
  row->addWidget(edit);
  return group;
}

template <class Dialog, class Edit>
void TRangeWindow<Dialog, Edit>::Refresh() {
  if (!dialog_) return;
  size_->setText(ToQString(dialog_->SizeText()));
  startGroup_->setTitle(ToQString(dialog_->StartCaption()));
  endGroup_->setTitle(ToQString(dialog_->EndCaption()));
  QSignalBlocker blockStart(startBar_), blockEnd(endBar_);
  startBar_->setValue(dialog_->StartBarPosition());
  endBar_->setValue(dialog_->EndBarPosition());
}

template <class Dialog, class Edit>
bool TRangeWindow<Dialog, Edit>::Execute(Dialog& dialog) {
  dialog_ = &dialog;
  dialog.FormActivate();
  Activated();
  Refresh();
  bool ok = exec() == QDialog::Accepted;
  dialog_ = nullptr;
  return ok;
}
