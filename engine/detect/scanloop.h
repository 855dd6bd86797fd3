// The one loop that reads a range of a device's sectors in large blocks and
// hands every sector, with the bytes that follow it, to each analyser of a
// scan: the device scans, the lost-data searches, rprobe, the benchmarks and
// the fuzz targets all go through it.
//
// Every sector is read once. The buffer holds a block of kScanBlockSectors
// followed by its look-ahead; after a block the look-ahead moves to the
// buffer's start and the next block is read behind it, so each sector comes
// with the same number of following bytes wherever blocks begin.
//
// A device whose reads may run concurrently (an image file) is read on
// worker threads instead, each block with its look-ahead, a few blocks
// ahead of the analysis; the workers also mark each block's sectors for the
// analysers that ask for it, so that the analysis, which stays on the
// calling thread and in order, can pass over sectors that cannot concern
// it. A block a worker could not read is read again on the calling thread
// as above, with the prompts and blanks of a read error there.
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

// What an analyser worked out about a sector on a worker thread; the bits
// are the analyser's own. Unknown where no worker marked the sector.
using TScanMarks = uint8_t;
constexpr TScanMarks kScanMarksUnknown = 0xFF;

// One analyser of a scan. The loop calls AnalyseSec (or AnalyseMarkedSec)
// for every sector of the range in ascending order.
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

  // Whether the loop's workers should call MarkSector.
  virtual bool MarksSectors() const { return false; }
  // The marks of the sector at data (available as AnalyseSec gets it). Runs
  // on worker threads while the loop calls the analyser's other functions:
  // it may read only what stays unchanged from Start to Stop.
  virtual TScanMarks MarkSector(const uint8_t* /*data*/, uint32_t /*available*/) const { return kScanMarksUnknown; }
  // AnalyseSec with the sector's marks (kScanMarksUnknown where none were
  // worked out), for analysers that mark.
  virtual void AnalyseMarkedSec(int64_t sector, const uint8_t* data, uint32_t available, TScanMarks /*marks*/) {
    AnalyseSec(sector, data, available);
  }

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
  // Worker threads that read blocks where the device allows it: -1 picks
  // by the number of processors, 0 reads on the calling thread.
  int Workers = -1;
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
