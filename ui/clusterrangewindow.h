// The cluster-range window: two track bars and two text edits over a
// TClusterDialog. OK is only enabled while the range's end is not before its
// start.
#pragma once

#include <QLineEdit>

#include "core/clusterdialog.h"
#include "ui/rangewindow.h"

class TClusterRangeWindow : public TRangeWindow<TClusterDialog, QLineEdit> {
  Q_OBJECT

 public:
  explicit TClusterRangeWindow(QWidget* parent = nullptr);

 private:
  // Adds the edits and whether OK is enabled.
  void Refresh() override;
};
