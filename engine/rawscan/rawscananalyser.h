// The raw signature scan as an analyser of the scan loop: a device scan
// collects its finds in a raw drive of its own, which Stop hands to a drive
// list when it holds any file.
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
  // The bytes after a sector that MP3 frame chains and signature offsets
  // look at.
  static constexpr uint32_t kLookAheadBytes = 64 * 512;

  // drives: where Stop adds the raw drive; nullptr keeps it for TakeDrive.
  // database: the signatures (not owned); nullptr takes the main window's.
  TRawScanAnalyser(TDriveList* drives, const TFileSigDataBase* database);

  uint32_t LookAheadBytes() const override { return kLookAheadBytes; }
  void AnalyseSec(int64_t sector, const uint8_t* data, uint32_t available) override {
    analyser_.AnalyseSec(device_, sector, data, available);
  }
  // Starts a device scan into a new raw drive.
  void Start(TDevice& device) override;
  // Closes and re-types the finds; the drive goes to the list when it holds
  // a file.
  void Stop(bool cancelled) override;
  const char* Name() const override { return "Rawanalyser"; }
  TScanFinds Finds() const override;

  // The raw drive after Stop when no list took it (nullptr when it held
  // nothing).
  std::unique_ptr<TRawDrive> TakeDrive();
  TRawAnalyser& Analyser() { return analyser_; }

 private:
  TDriveList* drives_;
  TDevice* device_ = nullptr;
  TRawAnalyser analyser_;
};
