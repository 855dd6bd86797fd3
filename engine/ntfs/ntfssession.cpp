// The session record of an NTFS drive: the model's drive record and the
// boot sector copy. The file and folder records live with their classes.
#include "core/stream.h"
#include "engine/ntfs/ntfsdrive.h"

bool TNTFSdrive::LoadFromStream(TStream& stream) {
  if (!TCustomDrive::LoadFromStream(stream)) return false;
  try {
    stream.ReadBuffer(bootb.data(), static_cast<int64_t>(bootb.size()));
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

bool TNTFSdrive::SaveToStream(TStream& stream) {
  if (!TCustomDrive::SaveToStream(stream)) return false;
  try {
    stream.WriteBuffer(bootb.data(), static_cast<int64_t>(bootb.size()));
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}
