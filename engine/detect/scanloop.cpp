#include "engine/detect/scanloop.h"

#include <algorithm>

#include "engine/devices/device.h"

namespace {
constexpr uint32_t kBlockBytes = 4 * 1024 * 1024;
}

bool RunScanLoop(TDevice& device, TScanRange range, const std::vector<TScanAnalyser*>& analysers,
                 TScanProgress* progress) {
  const uint32_t bytesPerSector = device.BytesPerSector ? device.BytesPerSector : 512;
  uint32_t lookAhead = 0;
  for (TScanAnalyser* analyser : analysers) lookAhead = std::max(lookAhead, analyser->LookAheadBytes());
  const uint32_t overlapSectors = (lookAhead + bytesPerSector - 1) / bytesPerSector;
  const uint32_t blockSectors = std::max<uint32_t>(kBlockBytes / bytesPerSector, overlapSectors + 1);
  const int64_t end = std::min(range.First + std::max<int64_t>(range.Count, 0), device.TotalSec);
  std::vector<uint8_t> block(static_cast<size_t>(blockSectors + overlapSectors) * bytesPerSector);
  for (int64_t first = std::max<int64_t>(range.First, 0); first < end; first += blockSectors) {
    const uint32_t step = static_cast<uint32_t>(std::min<int64_t>(blockSectors, end - first));
    const uint32_t count = static_cast<uint32_t>(std::min<int64_t>(blockSectors + overlapSectors, end - first));
    if (device.ReadSec(count, block.data(), false, first)) {
      for (uint32_t i = 0; i < step; ++i)
        for (TScanAnalyser* analyser : analysers)
          analyser->AnalyseSec(first + i, block.data() + static_cast<size_t>(i) * bytesPerSector,
                               (count - i) * bytesPerSector);
    }
    if (progress && !progress->Continue(first + step)) return false;
  }
  return true;
}
