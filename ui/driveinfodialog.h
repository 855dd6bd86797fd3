// The drive information dialog: the name and geometry of a device in
// read-only edits.
#pragma once

#include <QDialog>

class QLineEdit;
class TDevice;

class TDriveInfoDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TDriveInfoDialog(QWidget* parent = nullptr);

  // Fills the edits from device and shows the dialog modally; true when it
  // was closed with OK. Nothing is shown without a device.
  bool ShowDeviceInfo(const TDevice* device);
  // The filling step of ShowDeviceInfo: each number in decimal.
  void Fill(const TDevice& device);

  // The edits in the order of their labels: drive, cylinders, heads,
  // sectors per track, sectors, bytes in a sector.
  QLineEdit* Edit(int row) const { return edits_[row]; }
  static constexpr int kRows = 6;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* edits_[kRows] = {};
};
