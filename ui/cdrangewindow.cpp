/*
 * Puts a track list above the sector-range window and keeps the two in step with one TSecDlgCD. A
 * change of row goes to that object first, then the base class takes over the new bounds and
 * Refresh shows them.
 */
#include "ui/cdrangewindow.h"

#include <QListWidget>
#include <QSignalBlocker>

TCDRangeWindow::TCDRangeWindow(QWidget* parent) : TSectorRangeWindow(parent) {
  setObjectName(QStringLiteral("SecDlgCD"));
  auto* caption = new QLabel(ToQString(Translate("Data track(s)")), this);
  tracks_ = new QListWidget(this);
  tracks_->setObjectName(QStringLiteral("ListBoxTracks"));
  caption->setBuddy(tracks_);
  layout_->insertWidget(0, caption);
  layout_->insertWidget(1, tracks_);
  size_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont bold = info_->font();
  bold.setBold(true);
  info_->setFont(bold);
  QPalette green = info_->palette();
  green.setColor(QPalette::WindowText, Qt::darkGreen);
  info_->setPalette(green);
  // This window has OK and Cancel only.
  apply_->hide();

  connect(tracks_, &QListWidget::currentRowChanged, this, [this](int row) {
    // The row is -1 when the list has no current item, and cd_ is null outside Execute.
    if (!cd_ || row < 0) return;
    cd_->ListBoxTracksChange(row);
    // The new track bounds the edits.
    TSectorRangeWindow::Activated();
    Refresh();
  });
}

bool TCDRangeWindow::Execute(TSecDlgCD& dialog) {
  // Set before the base call, because Activated fills the list from it.
  cd_ = &dialog;
  const bool ok = TSectorRangeWindow::Execute(dialog);
  cd_ = nullptr;
  return ok;
}

void TCDRangeWindow::Activated() {
  TSectorRangeWindow::Activated();
  if (!cd_) return;
  // Refilling changes the current row; unblocked, that would call ListBoxTracksChange before
  // SelectedTrack is read below.
  QSignalBlocker block(tracks_);
  tracks_->clear();
  for (const TSecDlgCD::TTrack& track : cd_->Tracks()) tracks_->addItem(ToQString(track.Name));
  tracks_->setCurrentRow(cd_->SelectedTrack());
  tracks_->setEnabled(cd_->ListEnabled());
}
