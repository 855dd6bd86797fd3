// Mounts an NTFS volume image held in memory (boot-sector corrections made
// without asking), reads its first MFT records and, from each, the
// attributes a folder or file reader opens: through attribute lists, with
// all extents, decompressed, and by occurrence.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/devices/device.h"
#include "engine/ntfs/ntfsdrive.h"

namespace {

class BytesDevice : public TDevice {
 public:
  BytesDevice(const uint8_t* data, size_t size) : bytes_(data, data + size) {
    BytesPerSector = 512;
    TotalSec = static_cast<int64_t>(size / 512);
  }
  bool ReadRaw(uint32_t count, void* buffer, int64_t sector) override {
    if (sector < 0 || sector + count > TotalSec) return false;
    std::memcpy(buffer, bytes_.data() + sector * 512, static_cast<size_t>(count) * 512);
    return true;
  }

 private:
  std::vector<uint8_t> bytes_;
};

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
  BytesDevice device(data, size);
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
