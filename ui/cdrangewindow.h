// The CD range window: the list "Data track(s)" above the sector-range
// window's bars and edits, over a TSecDlgCD. Choosing a track takes its
// sectors as the range; the edits are bounded by the chosen track.
#pragma once

#include "core/cdrangedialog.h"
#include "ui/sectorrangewindow.h"

class QListWidget;

class TCDRangeWindow : public TSectorRangeWindow {
  Q_OBJECT

 public:
  explicit TCDRangeWindow(QWidget* parent = nullptr);

  // Shows dialog's tracks and range (activating it first); true on OK.
  // Cancel, Escape and closing answer false.
  bool Execute(TSecDlgCD& dialog);

 private:
  // Adds the track list, its selection and whether it can be used.
  void Activated() override;

  QListWidget* tracks_;
  TSecDlgCD* cd_ = nullptr;
};
