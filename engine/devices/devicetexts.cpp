/*
 * Turns a sector count into a size text, choosing the unit at 1000 but dividing by 1024.
 */
#include "engine/devices/devicetexts.h"

#include "core/strformat.h"
#include "core/textconv.h"

std::u16string DeviceSizeText(int64_t totalSec, uint32_t bytesPerSector) {
  const double kb = static_cast<double>(totalSec) * bytesPerSector / 1024.0;
  if (kb < 1000.0) return Utf8ToUtf16(StrFormat("%.2f KB", kb));
  // 2,000,000 sectors of 512 bytes are 1,000,000 KB or 976.56 MB, so MB is used.
  if (kb / 1024.0 >= 1000.0) return Utf8ToUtf16(StrFormat("%.2f GB", kb / 1048576.0));
  return Utf8ToUtf16(StrFormat("%.2f MB", kb / 1024.0));
}
