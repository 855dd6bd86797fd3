// The sector-range window: two track bars and two 64-bit spin edits over a
// TSectorDialog, which decides what is accepted.
#pragma once

#include "core/sectordialog.h"
#include "ui/int64spinbox.h"
#include "ui/rangewindow.h"

class TSectorRangeWindow : public TRangeWindow<TSectorDialog, TInt64SpinBox> {
  Q_OBJECT

 public:
  explicit TSectorRangeWindow(QWidget* parent = nullptr);

 protected:
  // Hands the edits' texts to the dialog, as leaving an edit does.
  void CommitEdits();
  // Shows the info text and bounds the edits to the allowed sectors.
  void Activated() override;
  // Adds the edits.
  void Refresh() override;

  QLabel* info_;
};
