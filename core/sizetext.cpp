/*
 * Turns sector and cluster counts into size texts, computed in floating point.
 */
#include "core/sizetext.h"

#include "core/numbertext.h"
#include "core/rounding.h"
#include "core/strformat.h"
#include "core/textconv.h"

std::u16string SectorRangeSizeText(int64_t sectors, uint32_t bytesPerSector) {
  double megabytes = static_cast<double>(sectors) / 1024.0 * bytesPerSector / 1024.0;
  // The unrounded value decides, so 999.999 still reads "1000.00 MB".
  if (megabytes >= 1000.0) return Utf8ToUtf16(StrFormat("%.2f GB", megabytes / 1024.0));
  return Utf8ToUtf16(StrFormat("%.2f MB", megabytes));
}

std::u16string ClusterRangeSizeText(int64_t clusters, uint32_t bytesPerCluster) {
  double megabytes = static_cast<double>(clusters) / 1024.0 * bytesPerCluster / 1024.0;
  // 640 clusters of 4096 bytes are 2.5 MB and read "2 MB".
  return NumberText(RoundHalfEven(megabytes)) + u" MB";
}
