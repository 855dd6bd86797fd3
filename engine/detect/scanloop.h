// The one loop that reads a range of a device's sectors in large blocks and
// hands every sector, with the bytes that follow it, to each analyser of a
// scan: the device scans, the lost-data searches, rprobe, the benchmarks and
// the fuzz targets all go through it.
#pragma once

#include <cstdint>
#include <vector>

class TDevice;

// One analyser of a scan. The loop calls AnalyseSec for every sector of the
// range in ascending order.
class TScanAnalyser {
 public:
  virtual ~TScanAnalyser() = default;
  // How many bytes from a sector's start the analyser wants to see with it;
  // the loop overlaps its blocks so that every sector comes with at least
  // that many bytes, except near the end of the range.
  virtual uint32_t LookAheadBytes() const = 0;
  // sector: the device sector; data: its bytes; available: the bytes
  // readable from data (one sector at least).
  virtual void AnalyseSec(int64_t sector, const uint8_t* data, uint32_t available) = 0;
};

// What the loop reports while it runs; every call may return false to stop.
class TScanProgress {
 public:
  virtual ~TScanProgress() = default;
  // Called after each block with the next sector to be read.
  virtual bool Continue(int64_t nextSector) = 0;
};

struct TScanRange {
  int64_t First = 0;
  // Sectors to scan; the loop stops earlier at the device's end.
  int64_t Count = 0;
};

// Scans range of device, handing every sector to each analyser. Returns
// false when progress stopped the scan.
bool RunScanLoop(TDevice& device, TScanRange range, const std::vector<TScanAnalyser*>& analysers,
                 TScanProgress* progress = nullptr);
