#include "engine/diskio/drivegeometry.h"

#include <limits>

#include "core/debugbox.h"
#include "core/strformat.h"

void SetMediaClassFromType(uint32_t mediaType, TGeometryFields& g) {
  g.Removable = 0;
  if (mediaType == mtUnknown) {
    g.MediaClass = mcUnknown;
  } else if (mediaType == mtRemovableMedia) {
    g.MediaClass = mcRemovable;
    g.Removable = 1;
  } else if (mediaType == mtFixedMedia) {
    g.MediaClass = mcFixed;
  } else if (mediaType <= 22) {
    g.MediaClass = mcFloppy;
    g.Removable = 1;
  } else {
    g.MediaClass = mcUnknown;
  }
}

void TakeDiskGeometry(const DiskGeometryRecord& dg, TGeometryFields& g, const char* who) {
  g.Heads = dg.TracksPerCylinder;
  g.Cylinders = ClampTo32(dg.Cylinders > 0 ? static_cast<uint64_t>(dg.Cylinders) : 0, who, "cylinder count");
  g.SectorsPerTrack = dg.SectorsPerTrack;
  g.BytesPerSector = dg.BytesPerSector;
}

uint32_t ClampTo32(uint64_t value, const char* who, const char* what) {
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  if (value <= kMax) return static_cast<uint32_t>(value);
  DebugOutput(StrFormat("%s: warning: %s %llu does not fit 32 bits, clamped to %llu", who, what,
                        static_cast<unsigned long long>(value), static_cast<unsigned long long>(kMax)),
              1);
  return static_cast<uint32_t>(kMax);
}

int SectorShiftOf(uint32_t bytesPerSector) {
  for (int shift = 7; shift <= 16; ++shift)
    if (bytesPerSector == (1u << shift)) return shift;
  return -1;
}
