#include "engine/detect/scanloop.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "core/debugbox.h"
#include "core/strformat.h"
#include "engine/detect/scanworkers.h"
#include "engine/devices/device.h"
#include "platform/pagebuffer.h"
#include "platform/processors.h"

namespace {

// The byte that stands for a sector that could not be read.
constexpr uint8_t kUnreadFill = 0x20;

// Reads count sectors at sector into buffer. With showErrors a failed read
// (Abort) answers false; without, the sectors are read one by one and those
// that fail are filled. The loop reads every sector once and in order, so
// the blocks go past the read-ahead cache, which would only copy them once
// more.
bool ReadBlock(TDevice& device, uint8_t* buffer, uint32_t count, int64_t sector, bool showErrors) {
  if (count == 0) return true;
  if (device.ReadSecUncached(count, buffer, showErrors, sector)) return true;
  if (showErrors) return false;
  const uint32_t bps = device.BytesPerSector;
  uint32_t unread = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* at = buffer + static_cast<size_t>(i) * bps;
    if (!device.ReadSecUncached(1, at, false, sector + i)) {
      std::memset(at, kUnreadFill, bps);
      ++unread;
    }
  }
  DebugOutput(StrFormat("RunScan: %u of %u sectors at %lld could not be read and are scanned as blanks", unread, count,
                        static_cast<long long>(sector)),
              2);
  return true;
}

}  // namespace

uint32_t ScanLookAheadSectors(uint32_t lookAheadBytes, uint32_t bytesPerSector) {
  if (bytesPerSector == 0) bytesPerSector = 512;
  const uint64_t sectors = (uint64_t{lookAheadBytes} + bytesPerSector - 1) / bytesPerSector;
  return static_cast<uint32_t>(std::max<uint64_t>(kScanMinLookAheadSectors, sectors));
}

namespace {

// Hands the sector to every analyser; marks, when given, holds the marks
// of the block's sectors per analyser, kScanBlockSectors apart.
void AnalyseSector(const std::vector<TScanAnalyser*>& analysers, int64_t sector, const uint8_t* data,
                   uint32_t available, const TScanMarks* marks) {
  for (TScanAnalyser* analyser : analysers) {
    try {
      if (marks && analyser->MarksSectors())
        analyser->AnalyseMarkedSec(sector, data, available, *marks);
      else
        analyser->AnalyseSec(sector, data, available);
    } catch (const std::exception& e) {
      DebugOutput(StrFormat("RunScan: %s: EXCEPTION occured %s at sector %lld", analyser->Name(), e.what(),
                            static_cast<long long>(sector)),
                  1);
    }
    if (marks) marks += kScanBlockSectors;
  }
}

// What every form of the loop knows about its scan.
struct TScanPlan {
  int64_t First;
  int64_t End;
  uint32_t LookAhead;
  uint32_t Bps;

  // The bytes handed with a sector.
  uint32_t Available(int64_t sector) const {
    return static_cast<uint32_t>(std::min<int64_t>(LookAhead, End - sector) * Bps);
  }
};

// The loop on the calling thread alone.
TScanEnd ScanHere(TDevice& device, const TScanPlan& plan, bool showErrors,
                  const std::vector<TScanAnalyser*>& analysers, TScanProgress* progress) {
  const uint32_t bps = plan.Bps;
  const uint32_t block = kScanBlockSectors;
  const uint32_t lookAhead = plan.LookAhead;
  const int64_t end = plan.End;
  // Page-aligned: the kernel copies file pages into a buffer that starts off
  // a cache line several times slower.
  PageBuffer buffer;
  if (buffer.Allocate(static_cast<size_t>(block + lookAhead) * bps) != 0) {
    DebugOutput("RunScan: no memory for the scan buffer", 1);
    return TScanEnd::ReadFailed;
  }
  int64_t bufferStart = plan.First;  // the sector at the buffer's start
  uint32_t held = 0;                 // sectors in the buffer
  int64_t next = plan.First;         // the next sector to read
  for (;;) {
    const auto toRead = static_cast<uint32_t>(std::min<int64_t>(block + lookAhead - held, end - next));
    if (!ReadBlock(device, buffer.Data() + static_cast<size_t>(held) * bps, toRead, next, showErrors))
      return TScanEnd::ReadFailed;
    held += toRead;
    next += toRead;
    const bool last = next >= end;
    const uint32_t analyse = last ? held : block;
    for (uint32_t i = 0; i < analyse; ++i) {
      const int64_t sector = bufferStart + i;
      AnalyseSector(analysers, sector, buffer.Data() + static_cast<size_t>(i) * bps, plan.Available(sector), nullptr);
    }
    if (progress && !progress->Continue(last ? end : next - lookAhead)) return last ? TScanEnd::Completed
                                                                                   : TScanEnd::Cancelled;
    if (last) return TScanEnd::Completed;
    std::memmove(buffer.Data(), buffer.Data() + static_cast<size_t>(block) * bps, static_cast<size_t>(lookAhead) * bps);
    bufferStart += block;
    held = lookAhead;
  }
}

// The blocks a worker could not read, read again on the calling thread
// with the device's error handling. Each sector is read here once: a block
// begins with the look-ahead of the block before, which is kept when that
// was read here too.
class TBlockRereader {
 public:
  TBlockRereader(TDevice& device, bool showErrors, size_t bytes)
      : device_(device), showErrors_(showErrors), bytes_(bytes) {}

  // The block's bytes; nullptr when the buffer cannot be had or a read
  // error ended the scan.
  const uint8_t* Read(const TScanBlock& block) {
    if ((buffers_[0].Empty() && buffers_[0].Allocate(bytes_) != 0) ||
        (buffers_[1].Empty() && buffers_[1].Allocate(bytes_) != 0)) {
      DebugOutput("RunScan: no memory for the scan buffer", 1);
      return nullptr;
    }
    const uint32_t bps = device_.BytesPerSector;
    PageBuffer& buffer = buffers_[current_];
    const PageBuffer& before = buffers_[1 - current_];
    uint32_t have = 0;
    if (readTo_ > block.First && beforeFirst_ <= block.First) {
      have = static_cast<uint32_t>(std::min<int64_t>(readTo_ - block.First, block.Held));
      std::memcpy(buffer.Data(), before.Data() + static_cast<size_t>(block.First - beforeFirst_) * bps,
                  static_cast<size_t>(have) * bps);
    }
    if (!ReadBlock(device_, buffer.Data() + static_cast<size_t>(have) * bps, block.Held - have, block.First + have,
                   showErrors_))
      return nullptr;
    readTo_ = std::max(readTo_, block.First + block.Held);
    beforeFirst_ = block.First;
    current_ = 1 - current_;
    return buffer.Data();
  }

 private:
  TDevice& device_;
  bool showErrors_;
  size_t bytes_;
  PageBuffer buffers_[2];
  int current_ = 0;
  // The sectors below readTo_ were read here; the other buffer holds the
  // last block read here, from beforeFirst_ on.
  int64_t readTo_ = 0;
  int64_t beforeFirst_ = 0;
};

// The loop with workers that read and mark the blocks; the analysis stays
// on the calling thread. NotStarted when the workers could not start.
enum class TWorkersEnd { Completed, Cancelled, ReadFailed, NotStarted };

TWorkersEnd ScanWithWorkers(TDevice& device, const TScanPlan& plan, bool showErrors, int workerCount,
                            const std::vector<TScanAnalyser*>& analysers, TScanProgress* progress) {
  const uint32_t bps = plan.Bps;
  const uint32_t block = kScanBlockSectors;
  bool marking = false;
  for (TScanAnalyser* analyser : analysers) marking = marking || analyser->MarksSectors();
  // The workers' own copies: what the calling thread keeps on its stack
  // shares cache lines with what it writes while the workers run.
  auto mark = [plan, analysers](TScanBlock& b, uint32_t from, uint32_t to) {
    for (size_t a = 0; a < analysers.size(); ++a) {
      const TScanAnalyser* analyser = analysers[a];
      if (!analyser->MarksSectors()) continue;
      TScanMarks* marks = b.Marks.data() + a * kScanBlockSectors;
      for (uint32_t i = from; i < to; ++i) {
        try {
          marks[i] = analyser->MarkSector(b.Data + static_cast<size_t>(i) * plan.Bps, plan.Available(b.First + i));
        } catch (const std::exception&) {
          marks[i] = kScanMarksUnknown;
        }
      }
    }
  };
  TScanWorkers workers(device, plan.First, plan.End, block, plan.LookAhead, workerCount,
                       marking ? analysers.size() * kScanBlockSectors : 0,
                       marking ? TScanWorkers::TJob(mark) : TScanWorkers::TJob(),
                       device.CollectBadSectors ? device.BadSectors : TBadSectorList());
  if (!workers.Started()) return TWorkersEnd::NotStarted;
  TBlockRereader rereader(device, showErrors, (size_t{block} + plan.LookAhead) * bps);
  while (TScanBlock* b = workers.Next()) {
    const uint8_t* data = b->Data;
    const TScanMarks* marks = marking ? b->Marks.data() : nullptr;
    if (!b->Read) {
      if (!b->Error.empty())
        DebugOutput(StrFormat("RunScan: EXCEPTION occured %s while reading sector %lld", b->Error.c_str(),
                              static_cast<long long>(b->First)),
                    1);
      data = rereader.Read(*b);
      if (!data) return TWorkersEnd::ReadFailed;
      marks = nullptr;
    }
    for (uint32_t i = 0; i < b->Sectors; ++i) {
      const int64_t sector = b->First + i;
      AnalyseSector(analysers, sector, data + static_cast<size_t>(i) * bps, plan.Available(sector),
                    marks ? marks + i : nullptr);
    }
    const int64_t next = b->First + b->Sectors;
    workers.Release();
    const bool last = next >= plan.End;
    if (progress && !progress->Continue(next)) return last ? TWorkersEnd::Completed : TWorkersEnd::Cancelled;
  }
  return TWorkersEnd::Completed;
}

// The worker threads for a scan of sectors sectors of device: none where
// its reads cannot run concurrently, or for a range of a few blocks.
int WorkerCount(const TDevice& device, const TScanRange& range, int64_t sectors) {
  if (range.Workers == 0 || !device.ReadsConcurrently()) return 0;
  if (range.Workers > 0) return range.Workers;
  if (sectors < 4 * int64_t{kScanBlockSectors}) return 0;
  const unsigned processors = UsableProcessors();
  // The calling thread analyses; the others read and mark.
  return processors <= 1 ? 0 : static_cast<int>(std::min(processors - 1, 6u));
}

}  // namespace

TScanEnd RunScan(TDevice& device, TScanRange range, const std::vector<TScanAnalyser*>& analysers,
                 TScanProgress* progress) {
  if (device.BytesPerSector == 0) return TScanEnd::ReadFailed;
  const uint32_t bps = device.BytesPerSector;
  uint32_t lookAheadBytes = 0;
  for (TScanAnalyser* analyser : analysers) lookAheadBytes = std::max(lookAheadBytes, analyser->LookAheadBytes());
  TScanPlan plan;
  plan.Bps = bps;
  plan.LookAhead = ScanLookAheadSectors(lookAheadBytes, bps);
  plan.First = std::max<int64_t>(range.First, 0);
  plan.End = std::min(range.First + std::max<int64_t>(range.Count, 0), device.TotalSec);
  if (plan.First >= plan.End) return TScanEnd::Completed;

  if (const int workers = WorkerCount(device, range, plan.End - plan.First)) {
    switch (ScanWithWorkers(device, plan, range.ShowErrors, workers, analysers, progress)) {
      case TWorkersEnd::Completed: return TScanEnd::Completed;
      case TWorkersEnd::Cancelled: return TScanEnd::Cancelled;
      case TWorkersEnd::ReadFailed: return TScanEnd::ReadFailed;
      case TWorkersEnd::NotStarted: break;
    }
  }
  return ScanHere(device, plan, range.ShowErrors, analysers, progress);
}

bool RunScanLoop(TDevice& device, TScanRange range, const std::vector<TScanAnalyser*>& analysers,
                 TScanProgress* progress) {
  return RunScan(device, range, analysers, progress) == TScanEnd::Completed;
}
