// The cluster-range window: two track bars and two text edits over a
// TClusterDialog. OK is only enabled while the range's end is not before its
// start.
#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class TClusterDialog;

class TClusterRangeWindow : public QDialog {
  Q_OBJECT

 public:
  explicit TClusterRangeWindow(QWidget* parent = nullptr);
  // Shows dialog's range (activating it first); true on OK. Cancel, Escape
  // and closing answer false.
  bool Execute(TClusterDialog& dialog);

 private:
  void Refresh();

  TClusterDialog* dialog_ = nullptr;
  QLabel* size_;
  QGroupBox* startGroup_;
  QGroupBox* endGroup_;
  QSlider* startBar_;
  QSlider* endBar_;
  QLineEdit* startEdit_;
  QLineEdit* endEdit_;
  QPushButton* ok_;
};
