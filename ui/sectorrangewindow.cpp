#include "ui/sectorrangewindow.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <tuple>

#include "core/sectordialog.h"
#include "core/translate.h"
#include "ui/int64spinbox.h"
#include "ui/qstringconv.h"

namespace {

QSlider* MakeBar(QWidget* parent, const char* name) {
  auto* bar = new QSlider(Qt::Horizontal, parent);
  bar->setObjectName(QString::fromLatin1(name));
  bar->setRange(0, TSectorDialog::kTrackMax);
  bar->setTickPosition(QSlider::TicksBelow);
  bar->setTickInterval(10);
  return bar;
}

}  // namespace

TSectorRangeWindow::TSectorRangeWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SectorDialog"));
  auto* sizeCaption = new QLabel(ToQString(Translate("Size to scan:")), this);
  size_ = new QLabel(this);
  size_->setObjectName(QStringLiteral("LabelSize"));
  info_ = new QLabel(this);
  info_->setObjectName(QStringLiteral("LabelInfo"));
  info_->setWordWrap(true);

  startGroup_ = new QGroupBox(ToQString(Translate("Start sector")), this);
  startBar_ = MakeBar(startGroup_, "TrackBarStartSec");
  startEdit_ = new TInt64SpinBox(startGroup_);
  startEdit_->setObjectName(QStringLiteral("EditStartSec"));
  endGroup_ = new QGroupBox(ToQString(Translate("End sector")), this);
  endBar_ = MakeBar(endGroup_, "TrackBarEndSec");
  endEdit_ = new TInt64SpinBox(endGroup_);
  endEdit_->setObjectName(QStringLiteral("EditEndSec"));
  for (auto [group, bar, edit] : {std::tuple{startGroup_, startBar_, startEdit_}, std::tuple{endGroup_, endBar_, endEdit_}}) {
    auto* row = new QHBoxLayout(group);
    row->addWidget(bar, 1);
    row->addWidget(edit);
  }

  auto* apply = new QPushButton(ToQString(Translate("Apply")), this);
  apply->setObjectName(QStringLiteral("ApplyBtn"));
  apply->setAutoDefault(false);
  auto* ok = new QPushButton(ToQString(Translate("OK")), this);
  ok->setObjectName(QStringLiteral("OKBtn"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(ToQString(Translate("Cancel")), this);
  cancel->setObjectName(QStringLiteral("CancelBtn"));
  cancel->setAutoDefault(false);

  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(sizeCaption);
  sizeRow->addWidget(size_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(apply);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(sizeRow);
  layout->addWidget(info_);
  layout->addWidget(startGroup_);
  layout->addWidget(endGroup_);
  layout->addLayout(buttons);
  setMinimumWidth(420);

  connect(startBar_, &QSlider::valueChanged, this, [this](int position) {
    if (dialog_) dialog_->TrackBarStartSecChanging(position);
    Refresh();
  });
  connect(endBar_, &QSlider::valueChanged, this, [this](int position) {
    if (dialog_) dialog_->TrackBarEndSecChanging(position);
    Refresh();
  });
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
  connect(apply, &QPushButton::clicked, this, [this] {
    CommitEdits();
    if (dialog_) dialog_->ApplyClick();
    Refresh();
  });
  connect(ok, &QPushButton::clicked, this, [this] {
    CommitEdits();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TSectorRangeWindow::CommitEdits() {
  if (!dialog_) return;
  // Either edit may hold a value that only fits once the other one is
  // taken, so the start is offered again after the end.
  std::u16string start = FromQString(startEdit_->Text());
  dialog_->EditStartSecChange(start);
  dialog_->EditEndSecChange(FromQString(endEdit_->Text()));
  dialog_->EditStartSecChange(start);
  Refresh();
}

void TSectorRangeWindow::Refresh() {
  if (!dialog_) return;
  size_->setText(ToQString(dialog_->SizeText()));
  startGroup_->setTitle(ToQString(dialog_->StartCaption()));
  endGroup_->setTitle(ToQString(dialog_->EndCaption()));
  QSignalBlocker blockStart(startBar_), blockEnd(endBar_);
  startBar_->setValue(dialog_->StartBarPosition());
  endBar_->setValue(dialog_->EndBarPosition());
  startEdit_->SetText(ToQString(dialog_->StartText()));
  endEdit_->SetText(ToQString(dialog_->EndText()));
}

bool TSectorRangeWindow::Execute(TSectorDialog& dialog) {
  dialog_ = &dialog;
  info_->setText(ToQString(dialog.InfoText));
  dialog.FormActivate();
  for (TInt64SpinBox* edit : {startEdit_, endEdit_}) edit->SetRange(dialog.LowestSector, dialog.HighestSector);
  Refresh();
  bool ok = exec() == QDialog::Accepted;
  dialog_ = nullptr;
  return ok;
}
