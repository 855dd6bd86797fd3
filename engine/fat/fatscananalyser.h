// The FAT lost-volume analyser as one analyser of the scan loop: starts the
// scan when made, hands every sector to TFATAnalyser and rebuilds the drives
// when the scan is finished.
#pragma once

#include <cstdint>

#include "engine/detect/scanloop.h"
#include "engine/fat/fatanalyser.h"

class TDevice;
class TDriveList;
class TStatusDialog;

class TFATScanAnalyser : public TScanAnalyser {
 public:
  // Starts the scan of device; drives receives the rebuilt drives (nullptr:
  // they are dropped).
  TFATScanAnalyser(TDevice& device, TDriveList* drives,
                   const TFATLostVolumeOptions& options = GetFATLostVolumeOptions());
  // A scan that was not finished adds no drive.
  ~TFATScanAnalyser() override;

  // One sector with the 512 bytes it holds.
  uint32_t LookAheadBytes() const override { return 512; }
  void AnalyseSec(int64_t sector, const uint8_t* data, uint32_t available) override;
  // Rebuilds the drives from what the scan found and adds them to the drive
  // list; dialog (optional) shows the tree merge. Once only.
  void Finish(TStatusDialog* dialog);

  // The counts the scan shows.
  int32_t DrivesRebuilt() const { return analyser_.DrivesRebuilt(); }
  int64_t FolderSectors() const { return analyser_.FolderSectors(); }

 private:
  TFATAnalyser analyser_;
  bool finished_ = false;
};
