// The session records of the FAT classes: a file's and a folder's own
// fields around the model's record, and the drive's boot sector copy.
#include <memory>

#include "core/stream.h"
#include "engine/fat/fatdirectory.h"
#include "engine/fat/fatdrive.h"
#include "engine/fat/fatfile.h"

bool TFATFile::LoadFromStream(TStream& stream) {
  if (!TCustomFile::LoadFromStream(stream)) return false;
  try {
    Attributes = stream.ReadU8();
    Sector = stream.ReadU32();
    Cluster = stream.ReadU32();
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

bool TFATFile::SaveToStream(TStream& stream) {
  if (!TCustomFile::SaveToStream(stream)) return false;
  try {
    stream.WriteU8(Attributes);
    stream.WriteU32(Sector);
    stream.WriteU32(Cluster);
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

bool TFATDirectory::LoadFromStream(TStream& stream) {
  try {
    Sector = stream.ReadU32();
    Cluster = stream.ReadU32();
  } catch (const EStreamError&) {
    return false;
  }
  // The folder's record is not kept: it is only known while reading the
  // volume.
  RecordAt = kNoFolderRecord;
  return TCustomDirectory::LoadFromStream(stream);
}

bool TFATDirectory::SaveToStream(TStream& stream) {
  try {
    stream.WriteU32(Sector);
    stream.WriteU32(Cluster);
  } catch (const EStreamError&) {
    return false;
  }
  return TCustomDirectory::SaveToStream(stream);
}

namespace {

// Begins the geometry block after the boot sector copy. A tree begins with
// a string record (0xAAFF and its length), so it never reads as this.
constexpr uint32_t kFATGeometryMarker = 0xFFEE0101;

}  // namespace

bool TFATdrive::LoadFromStream(TStream& stream) {
  if (!TCustomDrive::LoadFromStream(stream)) return false;
  sessionGeometry_.reset();
  try {
    stream.ReadBuffer(BootSector.Bytes, TFATBootSector::kSize);
    bootseciscopy = stream.ReadU8();
    // Records written before the block end here.
    if (stream.Size() - stream.Position() < 4) return true;
    if (stream.ReadU32() != kFATGeometryMarker) {
      stream.Seek(-4, SeekOrigin::Current);
      return true;
    }
    auto g = std::make_unique<TSessionGeometry>();
    g->PartSectors = static_cast<int64_t>(stream.ReadU64());
    g->RootClus = stream.ReadU32();
    g->RootDirSectors = stream.ReadU32();
    g->FirstRootDirSecNum = stream.ReadU32();
    g->FATSize = stream.ReadU32();
    g->FATsectors = stream.ReadU32();
    g->FirstDataSector = stream.ReadU32();
    g->TotDataSec = stream.ReadU32();
    g->CountOfClusters = stream.ReadU32();
    g->BytePerClus = stream.ReadU32();
    g->FATtype = stream.ReadU8();
    g->FATCopy = stream.ReadU8();
    g->ClusterSizeUncertain = stream.ReadU8();
    // Geometry no volume can have is not used; the boot sector decides.
    const bool sound = g->PartSectors >= 0 && g->BytePerClus != 0 && g->BytePerClus <= 4096u * 128 &&
                       g->FATtype <= ftFAT32;
    if (sound) sessionGeometry_ = std::move(g);
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

bool TFATdrive::SaveToStream(TStream& stream) {
  if (!TCustomDrive::SaveToStream(stream)) return false;
  try {
    stream.WriteBuffer(BootSector.Bytes, TFATBootSector::kSize);
    stream.WriteU8(bootseciscopy);
    // A drive read from its own boot sector gets its geometry from it again.
    if (!(Flags & dfBootSectorRebuilt)) return true;
    stream.WriteU32(kFATGeometryMarker);
    stream.WriteU64(static_cast<uint64_t>(PartSectors));
    for (uint32_t value : {RootClus, RootDirSectors, FirstRootDirSecNum, FATSize, FATsectors, FirstDataSector,
                           TotDataSec, CountOfClusters, BytePerClus})
      stream.WriteU32(value);
    stream.WriteU8(FATtype);
    stream.WriteU8(FATCopy);
    stream.WriteU8(ClusterSizeUncertain ? 1 : 0);
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

bool TFATdrive::MountSessionDrive() {
  bool mounted = MountDrive(true, false);
  if (!sessionGeometry_) return mounted;
  const TSessionGeometry& g = *sessionGeometry_;
  if (!(Flags & dfBootSectorRebuilt)) return mounted;
  ClusterSizeUncertain = g.ClusterSizeUncertain != 0;
  // A rebuilt drive reads by what the scan found, which its boot sector
  // does not fully say (a drive assembled from found folders has no root
  // region and reads its data start from where the folders lie).
  PartSectors = g.PartSectors;
  RootClus = g.RootClus;
  RootDirSectors = g.RootDirSectors;
  FirstRootDirSecNum = g.FirstRootDirSecNum;
  FATSize = g.FATSize;
  FATsectors = g.FATsectors;
  FirstDataSector = g.FirstDataSector;
  TotDataSec = g.TotDataSec;
  CountOfClusters = g.CountOfClusters;
  BytePerClus = g.BytePerClus;
  FATtype = g.FATtype;
  FATCopy = g.FATCopy;
  ResetCaches();
  CreateRootDirectories();
  Flags &= ~static_cast<uint32_t>(dfNotMounted);
  return true;
}
