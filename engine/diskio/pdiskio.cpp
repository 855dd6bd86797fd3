/*
 * Answers geometry queries and sector reads for physical disks along one of two paths, chosen by
 * IsNT: block devices, or the INT13EXT driver with BIOS services. On the block device path
 * ReadSectors goes through OpenDiskNT, which keeps the handle, disk number, sector shift and
 * geometry in step until another disk is asked for. GetGeometry opens a device of its own and
 * leaves that handle alone. The disk table and the Windows 9x parameters are loaded on first use
 * and kept until CloseHandles, a reload or a driver read error drops them.
 */
#include "engine/diskio/pdiskio.h"

#include <algorithm>
#include <cstring>

#include "core/debugbox.h"
#include "core/msgbox.h"
#include "core/osflags.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "engine/diskio/blockread.h"

namespace {

void ShowCreateError(const std::string& text) { ShowMessageBox(Utf8ToUtf16(text), u"Error", MsgKind::Warning, mbOK); }

}  // namespace

int64_t DiskLengthFromLayout(const std::vector<PartitionInfoRecord>& layout, uint32_t bytesPerSector) {
  if (bytesPerSector == 0) return 0;
  int64_t end = 0;
  // Entries numbered 0 are skipped. With 512-byte sectors, a partition of 1048576 bytes behind
  // 2048 hidden sectors ends at 2048 + 2048 = 4096.
  for (const auto& p : layout)
    if (p.PartitionNumber != 0) end = std::max<int64_t>(end, p.PartitionLength / bytesPerSector + p.HiddenSectors);
  return end;
}

// A failed allocation leaves buffer_ empty, which ReadSectors checks before it takes either path;
// geometry queries still work.
TPDiskIO::TPDiskIO(const SystemRoots& roots) : roots_(roots) {
  IsNT = IsWinNT() ? 1 : 0;
  if (!IsNT) LoadWin9xServices(true);
  if (buffer_.Allocate(kBufferSize) != 0) ShowCreateError("PDiskIO.Create: Error allocating aligned memory buffer!");
}

TPDiskIO::~TPDiskIO() { diskHandle_.Close(); }

// Both objects are released before they are opened again, and later calls test the pointers.
// Resetting disk9x_ makes the next read fetch the drive parameters from the new driver.
void TPDiskIO::LoadWin9xServices(bool showErrors) {
  int13Handle_.reset();
  vwin32_.reset();
  if (Int13ExtDriver::Load(roots_, int13Handle_) != 0 && showErrors)
    ShowCreateError("PDiskIO.Create: Error loading \"INT13EXT.VXD\"");
  Vwin32Service::Open(roots_, vwin32_);
  disk9x_ = -1;
}

void TPDiskIO::CloseHandles() {
  diskHandle_.Close();
  openDisk_ = -1;
  tableLoaded_ = false;
  // The emulated driver keeps device lists of its own: reopening it makes it
  // see the disks as they are now.
  if (!IsNT && int13Handle_) LoadWin9xServices(false);
}

// The loaded flag is set even when listing fails, so the failure is logged once and not retried
// until CloseHandles clears the flag.
const DiskTable& TPDiskIO::Table() {
  if (!tableLoaded_) {
    if (int e = table_.Load(roots_))
      DebugOutput(StrFormat("TPDiskIO: cannot list the disks in %s/block: %s", roots_.sys.c_str(), std::strerror(e)), 1);
    tableLoaded_ = true;
  }
  return table_;
}

bool TPDiskIO::GetGeometry(int disk, TDriveGeometry& geometry) {
  lastOpenError_ = 0;
  return IsNT ? GetGeometryNT(disk, geometry) : GetGeometry9x(disk, geometry);
}

bool TPDiskIO::GetGeometryNT(int disk, TDriveGeometry& g) {
  g = TDriveGeometry();
  BlockDeviceEntry entry;
  if (!Table().FindDisk(disk, entry)) {
    DebugOutput(StrFormat("TPDiskIO.GetGeometry: no disk %d", disk), 2);
    return false;
  }
  BlockDevice device;
  if (int e = device.Open(entry.devicePath, false)) {
    lastOpenError_ = e;
    DebugOutput(StrFormat("TPDiskIO.GetGeometry: cannot open %s: %s", entry.devicePath.c_str(), std::strerror(e)), 1);
    return false;
  }
  const bool floppy = disk < 128;
  uint64_t bytes = 0;
  const int lengthError = device.QuerySize(bytes);
  // A successful query that yields 0 bytes means an empty drive. A failed query is different: the
  // size then falls back to the sysfs count, which is in 512-byte units whatever the disk's own
  // sector size.
  if (lengthError == 0 && bytes == 0) {
    DebugOutput(StrFormat("TPDiskIO.GetGeometry: no medium in %s", entry.devicePath.c_str()), 2);
    return false;
  }
  const uint64_t geometryBytes = lengthError == 0 ? bytes : entry.sysfsSectors * 512;
  if (geometryBytes == 0) {
    DebugOutput(StrFormat("TPDiskIO.GetGeometry: size of %s unknown: %s", entry.devicePath.c_str(), std::strerror(lengthError)), 1);
    return false;
  }
  const uint32_t bps = floppy ? 512 : SectorSizeOf(device, entry);
  g.DiskGeometry = floppy ? SynthesizeFloppyGeometry(geometryBytes) : SynthesizeDiskGeometry(geometryBytes, bps, entry.removable);
  TakeDiskGeometry(g.DiskGeometry, g, "TPDiskIO.GetGeometry");
  int64_t lengthSectors = 0;
  if (!floppy)
    lengthSectors = lengthError == 0 ? static_cast<int64_t>(bytes / bps) : DiskLengthFromLayout(Table().DriveLayout(entry, bps), bps);
  // The larger value wins, so sectors beyond the last counted cylinder are included: 62 x 255 x 63
  // = 996030 against a measured 1000000 gives 1000000. For floppies lengthSectors stays 0 and the
  // product decides.
  g.TotalSectors = std::max(g.DiskGeometry.Cylinders * g.Heads * g.SectorsPerTrack, lengthSectors);
  SetMediaClassFromType(g.DiskGeometry.MediaType, g);
  return true;
}

bool TPDiskIO::GetGeometry9x(int disk, TDriveGeometry& g) {
  g = TDriveGeometry();
  if (disk >= 128) {
    Int13ExtDriveParameters p;
    if (!UseINT13EXT || !int13Handle_ || !int13Handle_->GetDriveParameters(static_cast<uint8_t>(std::min(disk, 255)), p)) {
      DebugOutput(StrFormat("TPDiskIO.GetGeometry: no drive parameters for disk %d through INT13EXT", disk), 2);
      return false;
    }
    const bool removable = (p.infoFlags & 0x04) != 0;
    g.MediaClass = removable ? mcRemovable : mcFixed;
    g.Removable = removable ? 1 : 0;
    g.Cylinders = p.cylinders;
    g.Heads = p.heads;
    g.SectorsPerTrack = p.sectorsPerTrack;
    g.BytesPerSector = p.bytesPerSector;
    g.TotalSectors = ClampTo32(p.totalSectors, "TPDiskIO.GetGeometry", "sector count");
    return true;
  }
  BiosDriveParameters p;
  if (!UseINT13 || !vwin32_ || disk < 0 || !vwin32_->BiosGetDriveParameters(static_cast<uint8_t>(disk), p)) {
    DebugOutput(StrFormat("TPDiskIO.GetGeometry: no BIOS drive parameters for disk %d", disk), 2);
    return false;
  }
  g.MediaClass = disk > 1 ? mcRemovable : mcFloppy;
  g.Removable = 1;
  // The BIOS returns the highest head and cylinder numbers, hence the + 1. CH holds the low eight
  // cylinder bits, and the top two bits of CL become bits 8 and 9. With DH = 1 and CX = 0x4F12
  // this gives 2 heads, 79 + 1 = 80 cylinders and 18 sectors, 2880 sectors in all.
  g.Heads = uint32_t{p.dh} + 1;
  g.Cylinders = (((p.cx >> 8) & 0xFF) | ((p.cx & 0xC0) << 2)) + 1;
  g.SectorsPerTrack = p.cx & 0x3F;
  g.BytesPerSector = 512;
  g.TotalSectors = int64_t{g.Cylinders} * g.Heads * g.SectorsPerTrack;
  return true;
}

// openDisk_ is set before the open can fail, so the shortcut also requires an open handle; after a
// failure the next call tries again from the start.
bool TPDiskIO::OpenDiskNT(int disk) {
  if (diskHandle_.IsOpen() && openDisk_ == disk) return true;
  diskHandle_.Close();
  openDisk_ = disk;
  sectorShift_ = -1;
  if (!GetGeometryNT(disk, driveGeometry_)) return false;
  // GetGeometryNT has just found this disk in the same table, so the lookup result needs no test.
  BlockDeviceEntry entry;
  Table().FindDisk(disk, entry);
  // Hard disks are read unbuffered where the device allows it.
  if (int e = diskHandle_.Open(entry.devicePath, disk > 25)) {
    DebugOutput(StrFormat("TPDiskIO: cannot open disk %d (%s): %s", disk, entry.devicePath.c_str(), std::strerror(e)), 1);
    return false;
  }
  sectorShift_ = SectorShiftOf(driveGeometry_.BytesPerSector);
  return true;
}

bool TPDiskIO::ReadSectors(int disk, uint32_t count, void* buffer, int64_t sector) {
  if (buffer_.Empty()) return false;
  if (!IsNT) return ReadSectors9x(disk, count, buffer, sector);
  if (!OpenDiskNT(disk)) {
    DebugOutput(StrFormat("TPDiskIO.ReadSectors: disk %d cannot be read", disk), 1);
    return false;
  }
  const auto r = ReadBlockSectors(diskHandle_, sectorShift_, sector, count, buffer, buffer_, "TPDiskIO.ReadSectors", disk);
  // openDisk_ keeps its number, but the closed handle defeats the shortcut in OpenDiskNT, so the
  // geometry is read again as well.
  if (r == TBlockReadResult::DeviceChanged) diskHandle_.Close();  // opened afresh on the next call
  return r == TBlockReadResult::Ok;
}

bool TPDiskIO::ReadSectors9x(int disk, uint32_t count, void* buffer, int64_t sector) {
  if (!UseINT13EXT || !int13Handle_ || disk < 0 || disk > 255) return false;
  const auto drive = static_cast<uint8_t>(disk);
  if (disk9x_ != disk) {
    if (!int13Handle_->GetDriveParameters(drive, params9x_) || params9x_.bytesPerSector == 0) {
      DebugOutput(StrFormat("TPDiskIO.ReadSectors: no drive parameters for disk %d", disk), 1);
      return false;
    }
    disk9x_ = disk;
  }
  const uint32_t bps = params9x_.bytesPerSector;
  // The request carries a 32-bit sector number. The sum is taken in 64 bits and may equal 2^32, so
  // one sector at 0xFFFFFFFF is still accepted. Testing for a negative sector first keeps the cast
  // from turning it into a huge value.
  if (sector < 0 || static_cast<uint64_t>(sector) + count > 0x100000000ull) {
    DebugOutput(StrFormat("TPDiskIO.ReadSectors: sector %lld beyond the driver's 32-bit range", static_cast<long long>(sector)), 1);
    return false;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  for (uint32_t i = 0; i < count; ++i) {
    Int13ExtReadRequest request;
    request.disk = drive;
    request.sector = static_cast<uint32_t>(sector + i);
    request.buffer = buffer_.Data();
    request.bufferSize = buffer_.Size();
    if (!int13Handle_->ReadSector(request)) {
      // After an error the drive is reset and its cached parameters are dropped, so the next read
      // asks for them again. Sectors copied before the failing one remain in the caller's buffer.
      if (vwin32_) vwin32_->BiosReset(drive);
      disk9x_ = -1;
      DebugOutput(StrFormat("TPDiskIO.ReadSectors: INT13EXT read error on disk %d at sector %u", disk, request.sector), 1);
      return false;
    }
    std::memcpy(out + size_t{i} * bps, buffer_.Data(), bps);
  }
  return true;
}
