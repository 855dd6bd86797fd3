// The raw signature scan as one analyser of the scan loop: every sector the
// loop hands over goes to a TRawAnalyser with the bytes that follow it, so
// its signature offsets and MP3 and MPEG chains can look ahead.
//
// A device scan lets the adapter own its analyser: Start begins a scan into
// a raw drive of its own, which Stop hands to a drive list when it holds any
// file. A drive's lost-data search lends an analyser it has started into its
// "Other Lost" folder and stops itself.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/detect/scanloop.h"
#include "engine/rawscan/rawanalyser.h"

class TDriveList;
class TFileSigDataBase;
class TRawDrive;

class TRawScanAnalyser : public TScanAnalyser {
 public:
  // A device scan. drives: where Stop adds the raw drive; nullptr keeps it
  // for TakeDrive. database: the signatures (not owned); nullptr takes the
  // main window's.
  TRawScanAnalyser(TDriveList* drives, const TFileSigDataBase* database);
  // Feeds an analyser that was started (AnalyseSecStart) and is stopped by
  // its owner; Start and Stop leave it alone. Its sectors are marked.
  explicit TRawScanAnalyser(TRawAnalyser& started);

  uint32_t LookAheadBytes() const override { return TRawAnalyser::kLookAheadBytes; }
  void AnalyseSec(int64_t sector, const uint8_t* data, uint32_t available) override {
    analyser_->AnalyseSec(analyser_->Device, sector, data, available);
  }
  // Marks once started: the marker is a copy kept apart from the
  // analyser, whose state the analysis changes meanwhile.
  bool MarksSectors() const override { return marking_; }
  TScanMarks MarkSector(const uint8_t* data, uint32_t available) const override {
    return marker_.Mark(data, available);
  }
  void AnalyseMarkedSec(int64_t sector, const uint8_t* data, uint32_t available, TScanMarks marks) override {
    analyser_->AnalyseMarkedSec(analyser_->Device, sector, data, available, marks);
  }
  // Starts a device scan into a new raw drive (a lent analyser is started
  // already); from then on its sectors are marked.
  void Start(TDevice& device) override;
  // Closes and re-types the finds; the drive goes to the list when it holds
  // a file.
  void Stop(bool cancelled) override;
  const char* Name() const override { return "Rawanalyser"; }
  TScanFinds Finds() const override;

  // The raw drive after Stop when no list took it (nullptr when it held
  // nothing, or for a lent analyser).
  std::unique_ptr<TRawDrive> TakeDrive();
  TRawAnalyser& Analyser() { return *analyser_; }

 private:
  TDriveList* drives_ = nullptr;
  std::unique_ptr<TRawAnalyser> own_;
  TRawAnalyser* analyser_;
  TRawSectorMarker marker_;
  bool marking_ = false;
};
