#include "ui/clusterrangewindow.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <tuple>

#include "core/clusterdialog.h"
#include "core/translate.h"
#include "ui/qstringconv.h"

namespace {

QSlider* MakeBar(QWidget* parent, const char* name) {
  auto* bar = new QSlider(Qt::Horizontal, parent);
  bar->setObjectName(QString::fromLatin1(name));
  bar->setRange(0, TClusterDialog::kTrackMax);
  bar->setTickPosition(QSlider::TicksBelow);
  bar->setTickInterval(5);
  return bar;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setMinimumWidth(110);
  return edit;
}

}  // namespace

TClusterRangeWindow::TClusterRangeWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ClusterDialog"));
  auto* sizeCaption = new QLabel(ToQString(Translate("Size to scan:")), this);
  size_ = new QLabel(this);
  size_->setObjectName(QStringLiteral("LabelSize"));
  startGroup_ = new QGroupBox(ToQString(Translate("Start cluster")), this);
  startBar_ = MakeBar(startGroup_, "TrackBarStartClus");
  startEdit_ = MakeEdit(startGroup_, "EditStartClus");
  endGroup_ = new QGroupBox(ToQString(Translate("End cluster")), this);
  endBar_ = MakeBar(endGroup_, "TrackBarEndClus");
  endEdit_ = MakeEdit(endGroup_, "EditEndClus");
  for (auto [group, bar, edit] : {std::tuple{startGroup_, startBar_, startEdit_}, std::tuple{endGroup_, endBar_, endEdit_}}) {
    auto* row = new QHBoxLayout(group);
    row->addWidget(bar, 1);
    row->addWidget(edit);
  }

  auto* apply = new QPushButton(ToQString(Translate("Apply")), this);
  apply->setObjectName(QStringLiteral("ApplyBtn"));
  apply->setAutoDefault(false);
  ok_ = new QPushButton(ToQString(Translate("OK")), this);
  ok_->setObjectName(QStringLiteral("OKBtn"));
  ok_->setDefault(true);
  auto* cancel = new QPushButton(ToQString(Translate("Cancel")), this);
  cancel->setObjectName(QStringLiteral("CancelBtn"));
  cancel->setAutoDefault(false);

  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(sizeCaption);
  sizeRow->addWidget(size_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(apply);
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(sizeRow);
  layout->addWidget(startGroup_);
  layout->addWidget(endGroup_);
  layout->addLayout(buttons);
  setMinimumWidth(420);

  connect(startBar_, &QSlider::valueChanged, this, [this](int position) {
    if (dialog_) dialog_->TrackBarStartClusChange(position);
    Refresh();
  });
  connect(endBar_, &QSlider::valueChanged, this, [this](int position) {
    if (dialog_) dialog_->TrackBarEndClusChange(position);
    Refresh();
  });
  connect(startEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (dialog_) dialog_->EditStartClusChange(FromQString(text));
    Refresh();
  });
  connect(endEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (dialog_) dialog_->EditEndClusChange(FromQString(text));
    Refresh();
  });
  connect(apply, &QPushButton::clicked, this, [this] {
    if (dialog_) dialog_->ApplyClick();
    Refresh();
  });
  connect(ok_, &QPushButton::clicked, this, [this] {
    if (dialog_ && dialog_->RangeAcceptable()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TClusterRangeWindow::Refresh() {
  if (!dialog_) return;
  size_->setText(ToQString(dialog_->SizeText()));
  startGroup_->setTitle(ToQString(dialog_->StartCaption()));
  endGroup_->setTitle(ToQString(dialog_->EndCaption()));
  QSignalBlocker blockStart(startBar_), blockEnd(endBar_);
  startBar_->setValue(dialog_->StartBarPosition());
  endBar_->setValue(dialog_->EndBarPosition());
  // Only texts that differ are set, so typing keeps its cursor.
  if (startEdit_->text() != ToQString(dialog_->StartText())) startEdit_->setText(ToQString(dialog_->StartText()));
  if (endEdit_->text() != ToQString(dialog_->EndText())) endEdit_->setText(ToQString(dialog_->EndText()));
  ok_->setEnabled(dialog_->RangeAcceptable());
}

bool TClusterRangeWindow::Execute(TClusterDialog& dialog) {
  dialog_ = &dialog;
  dialog.FormActivate();
  Refresh();
  bool ok = exec() == QDialog::Accepted;
  dialog_ = nullptr;
  return ok;
}
