// The raw signature scan as one analyser of the scan loop: every sector
// the loop hands over goes to a TRawAnalyser with the bytes that follow it,
// so its MP3 and MPEG chains can look ahead.
#pragma once

#include <cstdint>

#include "engine/detect/scanloop.h"
#include "engine/rawscan/rawanalyser.h"

class TRawScanStep : public TScanAnalyser {
 public:
  // Enough for an MPEG packet of the largest size (6 + 65535 bytes) behind
  // a pack header, and for three chained MPEG audio frames.
  static constexpr uint32_t kLookAheadBytes = 80 * 1024;

  // analyser must have been started (AnalyseSecStart); it is not owned.
  explicit TRawScanStep(TRawAnalyser& analyser) : analyser_(analyser) {}

  uint32_t LookAheadBytes() const override { return kLookAheadBytes; }
  void AnalyseSec(int64_t sector, const uint8_t* data, uint32_t available) override {
    analyser_.AnalyseSec(analyser_.Device, sector, data, available);
  }

 private:
  TRawAnalyser& analyser_;
};
