/*
 * Turns the scan's calls into start, sector and stop calls on analyser_; finished_ lets none
 * through after the stop.
 */
#include "engine/fat/fatscananalyser.h"

TFATScanAnalyser::TFATScanAnalyser(TDevice& device, TDriveList* drives, const TFATLostVolumeOptions& options) {
  analyser_.AnalyseSecStart(&device, drives, options);
}

TFATScanAnalyser::~TFATScanAnalyser() = default;

void TFATScanAnalyser::AnalyseSec(int64_t sector, const uint8_t* data, uint32_t available) {
  if (!finished_) analyser_.AnalyseSec(sector, available, data);
}

void TFATScanAnalyser::Finish(TStatusDialog* dialog) {
  if (finished_) return;
  // Set before the stop, so a stop that throws is not repeated.
  finished_ = true;
  analyser_.AnalyseSecStop(dialog);
}
