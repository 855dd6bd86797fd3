#include "ui/driveinfodialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/translate.h"
#include "engine/devices/device.h"
#include "ui/qstringconv.h"

namespace {

constexpr int kWidth = 337;
constexpr int kHeight = 214;
constexpr int kRowHeight = 24;
constexpr int kEditLeft = 200;

QString English(const char* text) { return QString::fromUtf8(text); }

}  // namespace

TDriveInfoDialog::TDriveInfoDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("DriveInfoDialog"));
  setWindowTitle(English(TranslateLater("Drive Info")));
  setFixedSize(kWidth, kHeight);
  const char* captions[kRows] = {TranslateLater("Drive:"),
                                 TranslateLater("Physical cylinders:"),
                                 TranslateLater("Physical heads:"),
                                 TranslateLater("Physical sectors per track:"),
                                 TranslateLater("Physical sectors:"),
                                 TranslateLater("Bytes in a sector:")};
  for (int row = 0; row < kRows; ++row) {
    const int top = 8 + row * kRowHeight;
    auto* label = new QLabel(English(captions[row]), this);
    label->setGeometry(8, top + 2, kEditLeft - 12, kRowHeight - 4);
    auto* edit = new QLineEdit(this);
    edit->setReadOnly(true);
    edit->setGeometry(kEditLeft, top, kWidth - kEditLeft - 8, kRowHeight - 2);
    label->setBuddy(edit);
    edits_[row] = edit;
  }
  auto* ok = new QPushButton(English(TranslateLater("OK")), this);
  ok->setObjectName(QStringLiteral("ButtonOK"));
  ok->setGeometry((kWidth - 80) / 2, kHeight - 36, 80, 26);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void TDriveInfoDialog::Fill(const TDevice& device) {
  const qlonglong numbers[kRows - 1] = {device.Cylinders, device.Heads, device.SectorsPerTrack, device.TotalSec,
                                        device.BytesPerSector};
  edits_[0]->setText(ToQString(device.Name));
  for (int row = 1; row < kRows; ++row) edits_[row]->setText(QString::number(numbers[row - 1]));
}

bool TDriveInfoDialog::ShowDeviceInfo(const TDevice* device) {
  if (!device) return false;
  Fill(*device);
  return exec() == QDialog::Accepted;
}
