/*
 * Runs the scan on an analyser the adapter owns or on a lent one; own_ is null for a lent one, and
 * testing it keeps Start, Stop and TakeDrive from starting, stopping or emptying that analyser.
 */
#include "engine/rawscan/rawscananalyser.h"

#include "engine/rawscan/rawdrive.h"

// own_ is declared before analyser_, so it is already built when own_.get() runs.
TRawScanAnalyser::TRawScanAnalyser(TDriveList* drives, const TFileSigDataBase* database)
    : drives_(drives), own_(std::make_unique<TRawAnalyser>(database)), analyser_(own_.get()) {}

TRawScanAnalyser::TRawScanAnalyser(TRawAnalyser& started)
    : analyser_(&started), marker_(started.Marker()), marking_(true) {}

void TRawScanAnalyser::Start(TDevice& device) {
  if (own_) own_->AnalyseSecStart(&device);
  marker_ = analyser_->Marker();
  marking_ = true;
}

void TRawScanAnalyser::Stop(bool) {
  if (own_) own_->AnalyseSecStop(drives_ != nullptr, drives_);
}

TScanFinds TRawScanAnalyser::Finds() const {
  return {analyser_->FilesFound, analyser_->FoldersFound, analyser_->DrivesAdded};
}

std::unique_ptr<TRawDrive> TRawScanAnalyser::TakeDrive() { return own_ ? own_->TakeDrive() : nullptr; }
