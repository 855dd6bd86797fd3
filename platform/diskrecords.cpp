/*
 * Builds geometry records from a length alone. The three public functions pick heads, sectors and
 * sector size, and one helper derives the cylinders, dropping any incomplete last one.
 */
#include "platform/diskrecords.h"

namespace {

struct FloppyFormat {
  uint64_t bytes;
  uint32_t mediaType;
  uint32_t cylinders, heads, sectors;
};

// Each size is cylinders x heads x sectors x 512, as in 80 x 2 x 18 x 512 = 1474560.
constexpr FloppyFormat kFloppyFormats[] = {
    {1474560, mtF3_1Pt44_512, 80, 2, 18}, {737280, mtF3_720_512, 80, 2, 9},
    {1228800, mtF5_1Pt2_512, 80, 2, 15},  {368640, mtF5_360_512, 40, 2, 9},
    {2949120, mtF3_2Pt88_512, 80, 2, 36}, {327680, mtF5_320_512, 40, 2, 8},
    {184320, mtF5_180_512, 40, 1, 9},     {163840, mtF5_160_512, 40, 1, 8},
};

DiskGeometryRecord Make(uint64_t length, uint32_t heads, uint32_t sectors, uint32_t bps, uint32_t type) {
  DiskGeometryRecord g;
  g.MediaType = type;
  g.TracksPerCylinder = heads;
  g.SectorsPerTrack = sectors;
  g.BytesPerSector = bps;
  // Widened before multiplying to avoid 32-bit overflow; a zero factor gives zero cylinders
  // instead of a division by zero. A disk of 10000000000 bytes with 512-byte sectors has 8225280
  // per cylinder, so 1215.
  const uint64_t cylinderBytes = uint64_t{heads} * sectors * bps;
  g.Cylinders = cylinderBytes ? static_cast<int64_t>(length / cylinderBytes) : 0;
  return g;
}

}  // namespace

DiskGeometryRecord SynthesizeDiskGeometry(uint64_t lengthBytes, uint32_t bytesPerSector, bool removable) {
  return Make(lengthBytes, 255, 63, bytesPerSector, removable ? mtRemovableMedia : mtFixedMedia);
}

DiskGeometryRecord SynthesizeFloppyGeometry(uint64_t lengthBytes) {
  for (const auto& f : kFloppyFormats) {
    if (f.bytes == lengthBytes) {
      DiskGeometryRecord g = Make(lengthBytes, f.heads, f.sectors, 512, f.mediaType);
      g.Cylinders = f.cylinders;
      return g;
    }
  }
  // An unlisted 1720320 bytes gives 93 cylinders of 18432 bytes.
  return Make(lengthBytes, 2, 18, 512, mtF3_1Pt44_512);
}

DiskGeometryRecord SynthesizeOpticalGeometry(uint64_t lengthBytes) {
  return Make(lengthBytes, 64, 32, 2048, mtRemovableMedia);
}
