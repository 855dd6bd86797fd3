// Mounts an NTFS volume image held in memory (boot-sector corrections made
// without asking), fills its "Deleted" folder from the free MFT records and
// walks what the search built.
#include <cstdint>
#include <vector>

#include "engine/model/customdirectory.h"
#include "engine/ntfs/ntfsdeleted.h"
#include "engine/ntfs/ntfsdrive.h"
#include "tests/support/memorydevice.h"

namespace {

// The items below folder, down to kMaxDirDepth.
size_t CountItems(const TCustomDirectory& folder, int depth) {
  size_t count = folder.ChildCount();
  for (size_t i = 0; depth < kMaxDirDepth && i < folder.ChildCount(); ++i)
    if (const TCustomDirectory* sub = folder.Child(i)->AsDirectory()) count += CountItems(*sub, depth + 1);
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 512 || size > (4u << 20)) return 0;
  testsupport::MemoryDevice device(std::vector<uint8_t>(data, data + size));
  TNTFSdrive drive;
  drive.Device = &device;
  if (!drive.MountDrive(false, false) || !drive.DeletedDir) return 0;
  FindDeleted(drive, nullptr);
  // Every record makes at most one item and one placeholder.
  if (CountItems(*drive.DeletedDir, 0) > 2 * size / 512 + 1) __builtin_trap();
  return 0;
}
