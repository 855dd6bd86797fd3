// The sector-range window: two track bars and two 64-bit spin edits over a
// TSectorDialog, which decides what is accepted.
#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QSlider;
class TInt64SpinBox;
class TSectorDialog;

class TSectorRangeWindow : public QDialog {
  Q_OBJECT

 public:
  explicit TSectorRangeWindow(QWidget* parent = nullptr);
  // Shows dialog's range (activating it first); true on OK. Cancel, Escape
  // and closing answer false.
  bool Execute(TSectorDialog& dialog);

 private:
  // Hands the edits' texts to the dialog, as leaving an edit does.
  void CommitEdits();
  // Shows the dialog's state.
  void Refresh();

  TSectorDialog* dialog_ = nullptr;
  QLabel* size_;
  QLabel* info_;
  QGroupBox* startGroup_;
  QGroupBox* endGroup_;
  QSlider* startBar_;
  QSlider* endBar_;
  TInt64SpinBox* startEdit_;
  TInt64SpinBox* endEdit_;
};
