// The session records of the FAT classes: a file's and a folder's own
// fields around the model's record, and the drive's boot sector copy.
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

bool TFATdrive::LoadFromStream(TStream& stream) {
  if (!TCustomDrive::LoadFromStream(stream)) return false;
  try {
    stream.ReadBuffer(BootSector.Bytes, TFATBootSector::kSize);
    bootseciscopy = stream.ReadU8();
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
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}
