#include "engine/detect/scanloop.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "core/debugbox.h"
#include "core/strformat.h"
#include "engine/devices/device.h"
#include "platform/pagebuffer.h"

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

TScanEnd RunScan(TDevice& device, TScanRange range, const std::vector<TScanAnalyser*>& analysers,
                 TScanProgress* progress) {
  if (device.BytesPerSector == 0) return TScanEnd::ReadFailed;
  const uint32_t bps = device.BytesPerSector;
  uint32_t lookAheadBytes = 0;
  for (TScanAnalyser* analyser : analysers) lookAheadBytes = std::max(lookAheadBytes, analyser->LookAheadBytes());
  const uint32_t lookAhead = ScanLookAheadSectors(lookAheadBytes, bps);
  const uint32_t block = kScanBlockSectors;
  const int64_t first = std::max<int64_t>(range.First, 0);
  const int64_t end = std::min(range.First + std::max<int64_t>(range.Count, 0), device.TotalSec);
  if (first >= end) return TScanEnd::Completed;

  // Page-aligned: the kernel copies file pages into a buffer that starts off
  // a cache line several times slower.
  PageBuffer buffer;
  if (buffer.Allocate(static_cast<size_t>(block + lookAhead) * bps) != 0) {
    DebugOutput("RunScan: no memory for the scan buffer", 1);
    return TScanEnd::ReadFailed;
  }
  int64_t bufferStart = first;  // the sector at the buffer's start
  uint32_t held = 0;            // sectors in the buffer
  int64_t next = first;         // the next sector to read
  for (;;) {
    const auto toRead = static_cast<uint32_t>(std::min<int64_t>(block + lookAhead - held, end - next));
    if (!ReadBlock(device, buffer.Data() + static_cast<size_t>(held) * bps, toRead, next, range.ShowErrors))
      return TScanEnd::ReadFailed;
    held += toRead;
    next += toRead;
    const bool last = next >= end;
    const uint32_t analyse = last ? held : block;
    for (uint32_t i = 0; i < analyse; ++i) {
      const int64_t sector = bufferStart + i;
      const auto available = static_cast<uint32_t>(std::min<int64_t>(lookAhead, end - sector) * bps);
      const uint8_t* data = buffer.Data() + static_cast<size_t>(i) * bps;
      for (TScanAnalyser* analyser : analysers) {
        try {
          analyser->AnalyseSec(sector, data, available);
        } catch (const std::exception& e) {
          DebugOutput(StrFormat("RunScan: %s: EXCEPTION occured %s at sector %lld", analyser->Name(), e.what(),
                                static_cast<long long>(sector)),
                      1);
        }
      }
    }
    if (progress && !progress->Continue(last ? end : next - lookAhead)) return last ? TScanEnd::Completed
                                                                                   : TScanEnd::Cancelled;
    if (last) return TScanEnd::Completed;
    std::memmove(buffer.Data(), buffer.Data() + static_cast<size_t>(block) * bps, static_cast<size_t>(lookAhead) * bps);
    bufferStart += block;
    held = lookAhead;
  }
}

bool RunScanLoop(TDevice& device, TScanRange range, const std::vector<TScanAnalyser*>& analysers,
                 TScanProgress* progress) {
  return RunScan(device, range, analysers, progress) == TScanEnd::Completed;
}
