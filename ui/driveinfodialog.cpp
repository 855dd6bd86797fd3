/*
 * Shows a device's name and five geometry numbers in a modal dialog of read-only edits. The
 * constructor builds the rows once; ShowDeviceInfo then copies the device's values into them
 * through Fill and runs the dialog, so one instance can serve several devices in turn. The device
 * is read only while filling, and no pointer to it is kept. The edits are widened to their texts
 * when built, filled and shown, and the window's size follows them.
 */
#include "ui/driveinfodialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "core/translate.h"
#include "engine/devices/device.h"
#include "ui/captionededits.h"
#include "ui/qstringconv.h"

namespace {

// The edits' width when their texts are short.
constexpr int kEditWidth = 125;

QString English(const char* text) { return QString::fromUtf8(text); }

}  // namespace

TDriveInfoDialog::TDriveInfoDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("DriveInfoDialog"));
  setWindowTitle(English(TranslateLater("Drive Info")));
  // The dialog takes the size its captions and values need.
  auto* layout = new QVBoxLayout(this);
  // The window is held at its layout's size hint: the user cannot resize it, and an edit that
  // WidenToText enlarges makes the dialog grow with it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  const char* captions[kRows] = {TranslateLater("Drive:"),
                                 TranslateLater("Physical cylinders:"),
                                 TranslateLater("Physical heads:"),
                                 TranslateLater("Physical sectors per track:"),
                                 TranslateLater("Physical sectors:"),
                                 TranslateLater("Bytes in a sector:")};
  for (int row = 0; row < kRows; ++row) {
    edits_[row] = AddCaptionedEdit(grid, this, English(captions[row]));
    edits_[row]->setReadOnly(true);
    WidenToText(edits_[row], kEditWidth);
  }
  auto* ok = new QPushButton(English(TranslateLater("OK")), this);
  ok->setObjectName(QStringLiteral("ButtonOK"));
  ok->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addStretch();
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void TDriveInfoDialog::Fill(const TDevice& device) {
  // The order must match the captions after the first one, because row r shows numbers[r - 1]: row
  // 5, the bytes in a sector, takes numbers[4].
  const qlonglong numbers[kRows - 1] = {device.Cylinders, device.Heads, device.SectorsPerTrack, device.TotalSec,
                                        device.BytesPerSector};
  edits_[0]->setText(ToQString(device.Name));
  for (int row = 1; row < kRows; ++row) edits_[row]->setText(QString::number(numbers[row - 1]));
  for (QLineEdit* edit : edits_) WidenToText(edit, kEditWidth);
}

void TDriveInfoDialog::showEvent(QShowEvent* event) {
  // The language's font rules may have changed the font since the filling.
  for (QLineEdit* edit : edits_) WidenToText(edit, kEditWidth);
  QDialog::showEvent(event);
}

bool TDriveInfoDialog::ShowDeviceInfo(const TDevice* device) {
  if (!device) return false;
  Fill(*device);
  return exec() == QDialog::Accepted;
}
