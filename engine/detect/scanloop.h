// The one loop that reads a range of a device's sectors in large blocks and
// hands every sector, with the bytes that follow it, to each analyser of a
// scan: the device scans, the lost-data searches, rprobe, the benchmarks and
// the fuzz targets all go through it.
//
// Every sector is read once. The buffer holds a block of kScanBlockSectors
// followed by its look-ahead; after a block the look-ahead moves to the
// buffer's start and the next block is read behind it, so each sector comes
// with the same number of following bytes wherever blocks begin.
#pragma once

#include <cstdint>
#include <vector>

class TDevice;

// Sectors analysed per block (one device read each).
constexpr uint32_t kScanBlockSectors = 2048;
// The least look-ahead, in sectors, whatever the analysers ask for.
constexpr uint32_t kScanMinLookAheadSectors = 64;

// What an analyser has found so far, for the progress texts of the scans.
struct TScanFinds {
  int64_t Files = 0;
  int64_t Folders = 0;
  int64_t Drives = 0;
};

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

  // The scans that own a set of analysers call these around the loop: Start
  // before it (LookAheadBytes is asked after Start), Stop after it, also
  // after a cancel or a failed read, so that what was seen becomes drives.
  virtual void Start(TDevice& /*device*/) {}
  // cancelled: the scan did not reach the end of its range.
  virtual void Stop(bool /*cancelled*/) {}
  // The name the scans log the analyser by.
  virtual const char* Name() const { return "analyser"; }
  virtual TScanFinds Finds() const { return {}; }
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
  // Reads go to the device's retry prompt and its Abort ends the scan.
  // Without it a block that cannot be read is read again sector by sector
  // and the sectors that still fail are analysed as 0x20 bytes (as the
  // device fills skipped sectors), so the scan goes on.
  bool ShowErrors = false;
};

// How a scan ended.
enum class TScanEnd { Completed, Cancelled, ReadFailed };

// The look-ahead in sectors for analysers that ask for lookAheadBytes: at
// least kScanMinLookAheadSectors, else the bytes rounded up to whole sectors.
uint32_t ScanLookAheadSectors(uint32_t lookAheadBytes, uint32_t bytesPerSector);

// Scans range of device, handing every sector to each analyser (in the
// order given). Cancelled when progress stopped it, ReadFailed when a read
// with ShowErrors failed (the user chose Abort).
TScanEnd RunScan(TDevice& device, TScanRange range, const std::vector<TScanAnalyser*>& analysers,
                 TScanProgress* progress = nullptr);

// RunScan; false when the scan did not complete.
bool RunScanLoop(TDevice& device, TScanRange range, const std::vector<TScanAnalyser*>& analysers,
                 TScanProgress* progress = nullptr);
