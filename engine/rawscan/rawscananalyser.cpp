#include "engine/rawscan/rawscananalyser.h"

#include "engine/rawscan/rawdrive.h"

TRawScanAnalyser::TRawScanAnalyser(TDriveList* drives, const TFileSigDataBase* database)
    : drives_(drives), analyser_(database) {}

void TRawScanAnalyser::Start(TDevice& device) {
  device_ = &device;
  analyser_.AnalyseSecStart(&device);
}

void TRawScanAnalyser::Stop(bool) { analyser_.AnalyseSecStop(drives_ != nullptr, drives_); }

TScanFinds TRawScanAnalyser::Finds() const {
  return {analyser_.FilesFound, analyser_.FoldersFound, analyser_.DrivesAdded};
}

std::unique_ptr<TRawDrive> TRawScanAnalyser::TakeDrive() { return analyser_.TakeDrive(); }
