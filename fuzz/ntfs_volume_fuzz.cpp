// Mounts an NTFS volume image held in memory (boot-sector corrections made
// without asking), reads its first MFT records and, from each, the
// attributes a folder or file reader opens: through attribute lists, with
// all extents, decompressed, and by occurrence.
#include <cstdint>
#include <vector>

#include "engine/ntfs/ntfsdrive.h"
#include "tests/support/memorydevice.h"

namespace {

void ReadSome(TNTFSdrive& drive, const TNTFSAttrData& data, bool decompress) {
  std::vector<uint8_t> buffer(1 << 16);
  int64_t offset = 0;
  for (int reads = 0; reads < 4; ++reads) {
    const int64_t got = drive.BlockReadAttribute(data, decompress, reads & 1, static_cast<int64_t>(buffer.size()),
                                                 offset, buffer.data());
    if (got <= 0) break;
    offset += got + 777;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 512 || size > (4u << 20)) return 0;
  testsupport::MemoryDevice device(std::vector<uint8_t>(data, data + size));
  TNTFSdrive drive;
  drive.Device = &device;
  drive.SkipBadClusters = 1;
  if (!drive.MountDrive(false, false)) return 0;
  std::vector<uint8_t> record, extension;
  for (uint64_t n = 0; n < 40; ++n) {
    if (!drive.ReadFileRecord(n, record)) continue;
    for (uint32_t type : {atData, atIndexRoot, atIndexAllocation, atBitmap, atAttributeList}) {
      TNTFSAttrData attr;
      if (!drive.OpenAttribute(record, type, u"", attr)) continue;
      ReadSome(drive, attr, true);
      ReadSome(drive, attr, false);
      std::vector<uint8_t> value;
      drive.ReadAttribute(attr, value, 1 << 16);
      drive.FindAttribute(record, type, 0, attr.Runs.EndVcn() - 1, extension, 0, u"");
    }
    TNTFSAttrData named;
    if (drive.OpenAttribute(record, atIndexAllocation, u"$I30", named)) ReadSome(drive, named, false);
    for (int k = 0; k < 8; ++k)
      if (!drive.FindAttribute(record, atFileName, 0, 0, extension, k, u"")) break;
  }
  return 0;
}
