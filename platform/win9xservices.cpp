/*
 * Answers DOS and BIOS style disk requests from Linux block devices. Int13ExtDriver, Vwin32Service
 * and Int2fDriver each work through a Win9xDevices, which finds the device for a drive number,
 * measures it and reads it through one cached open handle. BIOS disk numbers are looked up with
 * Disk, DOS drive numbers with Volume, whose table is built on first use. Calls that need the
 * sector size or length run Measure before they compute offsets or geometry, and Read comes last.
 */
#include "platform/win9xservices.h"

#include <algorithm>
#include <cerrno>
#include <limits>

namespace {

constexpr uint32_t kCdSector = 2048;
constexpr uint32_t kMscdexPause = 150;

// Values too large for the field stick at its maximum instead of wrapping: 0x100000000 becomes
// 0xFFFFFFFF, not 0.
uint32_t Saturate32(uint64_t v) { return static_cast<uint32_t>(std::min<uint64_t>(v, std::numeric_limits<uint32_t>::max())); }

uint16_t Saturate16(uint64_t v) { return static_cast<uint16_t>(std::min<uint64_t>(v, 0xFFFF)); }

// The DOS device type of a floppy format.
uint8_t FloppyDeviceType(uint32_t mediaType) {
  switch (mediaType) {
    case mtF5_360_512: case mtF5_320_512: case mtF5_180_512: case mtF5_160_512: return 0;
    case mtF5_1Pt2_512: return 1;
    case mtF3_720_512: return 2;
    case mtF3_2Pt88_512: return 9;
    default: return 7;
  }
}

// The BIOS drive type of a floppy format.
uint8_t FloppyBiosType(uint32_t mediaType) {
  switch (mediaType) {
    case mtF5_360_512: case mtF5_320_512: case mtF5_180_512: case mtF5_160_512: return 1;
    case mtF5_1Pt2_512: return 2;
    case mtF3_720_512: return 3;
    case mtF3_2Pt88_512: return 6;
    default: return 4;
  }
}

bool IsFloppy(const BlockDeviceEntry& e) { return e.name.rfind("fd", 0) == 0; }

// The synthesized geometry of a device: a floppy format for floppy drives,
// 255 heads and 63 sectors per track otherwise.
DiskGeometryRecord GeometryOf(const BlockDeviceEntry& e, uint64_t bytes, uint32_t sectorSize) {
  return IsFloppy(e) ? SynthesizeFloppyGeometry(bytes) : SynthesizeDiskGeometry(bytes, sectorSize, e.removable);
}

}  // namespace

// ---- Win9xDevices

int Win9xDevices::Load(const SystemRoots& roots) {
  // The volume table is derived from disks_, so it has to be rebuilt after a reload, and the
  // cached handle may belong to a device that has changed.
  volumesLoaded_ = false;
  open_.Close();
  return disks_.Load(roots);
}

// The pointer aims into the volume table, so it must not be kept across a Load, after which the
// next call rebuilds that table.
const VolumeEntry* Win9xDevices::Volume(int driveNumber) {
  if (!volumesLoaded_) {
    volumes_.Load(disks_);
    volumesLoaded_ = true;
  }
  return volumes_.Find(driveNumber);
}

bool Win9xDevices::OpenCached(const BlockDeviceEntry& e) {
  // Only one device is held open at a time; requests that alternate between two devices reopen on
  // each switch.
  if (open_.IsOpen() && open_.Path() == e.devicePath) return true;
  return open_.Open(e.devicePath, false) == 0;
}

bool Win9xDevices::Measure(const BlockDeviceEntry& e, uint64_t& bytes, uint32_t& sectorSize) {
  // An empty device counts as a failure. On failure sectorSize keeps the caller's value, which
  // BiosGetDriveParameters relies on for its 512 default.
  if (!OpenCached(e) || open_.QuerySize(bytes) != 0 || bytes == 0) return false;
  sectorSize = SectorSizeOf(open_, e);
  return true;
}

bool Win9xDevices::Read(const BlockDeviceEntry& e, uint64_t offset, void* buffer, size_t len) {
  if (!OpenCached(e)) return false;
  if (open_.Read(offset, buffer, len, nullptr, len ? len : 1) == 0) return true;
  open_.Close();  // a vanished or changed medium is opened afresh next time
  return false;
}

// ---- Int13ExtDriver

int Int13ExtDriver::Load(const SystemRoots& roots, std::unique_ptr<Int13ExtDriver>& out) {
  auto driver = std::make_unique<Int13ExtDriver>();
  if (int e = driver->devices_.Load(roots)) return e;
  // out is replaced only after a successful load, so a failure leaves the caller's pointer as it
  // was.
  out = std::move(driver);
  return 0;
}

bool Int13ExtDriver::ReadSector(const Int13ExtReadRequest& request) {
  BlockDeviceEntry e;
  uint64_t bytes = 0;
  uint32_t sectorSize = 0;
  if (!request.buffer || !devices_.Disk(request.disk, e) || !devices_.Measure(e, bytes, sectorSize)) return false;
  const uint64_t len = uint64_t{request.count} * sectorSize;
  if (len > request.bufferSize) return false;
  // Widening before the multiplication keeps large offsets whole: sector 8388608 of 512 bytes
  // starts at 4294967296, which no longer fits 32 bits.
  return devices_.Read(e, uint64_t{request.sector} * sectorSize, request.buffer, len);
}

bool Int13ExtDriver::GetDriveParameters(uint8_t disk, Int13ExtDriveParameters& out) {
  BlockDeviceEntry e;
  uint64_t bytes = 0;
  uint32_t sectorSize = 0;
  if (!devices_.Disk(disk, e) || !devices_.Measure(e, bytes, sectorSize)) return false;
  const DiskGeometryRecord g = GeometryOf(e, bytes, sectorSize);
  out = Int13ExtDriveParameters();
  // Bit 1 says that the geometry fields are valid and bit 2 that the medium is removable, so a
  // fixed disk reports 0x02 and a removable one 0x06.
  out.infoFlags = static_cast<uint16_t>(0x02 | (e.removable ? 0x04 : 0));
  out.cylinders = Saturate32(static_cast<uint64_t>(g.Cylinders));
  out.heads = g.TracksPerCylinder;
  out.sectorsPerTrack = g.SectorsPerTrack;
  out.totalSectors = bytes / sectorSize;
  out.bytesPerSector = Saturate16(sectorSize);
  return true;
}

// ---- Vwin32Service

int Vwin32Service::Open(const SystemRoots& roots, std::unique_ptr<Vwin32Service>& out) {
  auto service = std::make_unique<Vwin32Service>();
  if (int e = service->devices_.Load(roots)) return e;
  out = std::move(service);
  return 0;
}

// Nothing is sent to the device; the result only tells whether the drive number exists.
bool Vwin32Service::BiosReset(uint8_t drive) {
  BlockDeviceEntry e;
  return devices_.Disk(drive, e);
}

bool Vwin32Service::BiosGetDriveParameters(uint8_t drive, BiosDriveParameters& out) {
  BlockDeviceEntry e;
  if (!devices_.Disk(drive, e)) return false;
  uint64_t bytes = 0;
  uint32_t sectorSize = 512;
  // A floppy drive answers without a medium too, with its 1.44 MB layout.
  if (!devices_.Measure(e, bytes, sectorSize) && !IsFloppy(e)) return false;
  const DiskGeometryRecord g = GeometryOf(e, bytes, sectorSize);
  // The BIOS layout has ten bits for the cylinder, hence the cap of 1023. The lower bound covers a
  // geometry of zero cylinders.
  const uint32_t lastCylinder = static_cast<uint32_t>(std::clamp<int64_t>(g.Cylinders - 1, 0, 1023));
  out = BiosDriveParameters();
  // The high byte takes the cylinder's low eight bits, bits 6 and 7 its top two, and the low six
  // bits the sector count. Last cylinder 300 (0x12C) with 63 sectors gives 0x2C00, 0x40 and 0x3F,
  // together 0x2C7F.
  out.cx = static_cast<uint16_t>(((lastCylinder & 0xFF) << 8) | ((lastCylinder >> 2) & 0xC0) | (g.SectorsPerTrack & 0x3F));
  out.dh = static_cast<uint8_t>(g.TracksPerCylinder - 1);
  int drives = 0;
  // Only drives of the same kind are counted: numbers 0 and 1 for a floppy request, 128 to 255 for
  // a hard disk request.
  for (int n = drive < 128 ? 0 : 128; n < (drive < 128 ? 2 : 256); ++n) {
    BlockDeviceEntry other;
    if (devices_.Disk(n, other)) ++drives;
  }
  out.dl = static_cast<uint8_t>(drives);
  out.bl = drive < 128 ? FloppyBiosType(g.MediaType) : 0;
  return true;
}

bool Vwin32Service::ReadVolume(int driveNumber, const DiskIoPacket& packet) {
  const VolumeEntry* v = devices_.Volume(driveNumber);
  uint64_t bytes = 0;
  uint32_t sectorSize = 0;
  if (!v || v->driveType == driveCdRom || !packet.buffer || !devices_.Measure(v->device, bytes, sectorSize)) return false;
  const uint64_t len = uint64_t{packet.count} * sectorSize;
  const uint64_t offset = uint64_t{packet.startSector} * sectorSize;
  // The request must fit both the caller's buffer and the measured device; a read that ends
  // exactly at the last byte passes.
  if (len > packet.bufferSize || offset + len > bytes) return false;
  return devices_.Read(v->device, offset, packet.buffer, len);
}

// Here drive 0 is A:, while the volume table starts at 1, so 2 becomes 3, which is C:.
// ExtAbsoluteDiskRead takes numbers that already start at 1 and passes them on unchanged.
bool Vwin32Service::AbsoluteDiskRead(uint8_t drive, const DiskIoPacket& packet) { return ReadVolume(drive + 1, packet); }

bool Vwin32Service::ExtAbsoluteDiskRead(uint8_t drive, const DiskIoPacket& packet) { return ReadVolume(drive, packet); }

bool Vwin32Service::GetDeviceParameters(uint8_t drive, DosDeviceParameters& params) {
  const VolumeEntry* v = devices_.Volume(drive);
  uint64_t bytes = 0;
  uint32_t sectorSize = 0;
  if (!v || v->driveType == driveCdRom || !devices_.Measure(v->device, bytes, sectorSize)) return false;
  const bool floppy = IsFloppy(v->device);
  // The partition's own length is preferred; the measured device length serves when the record
  // holds none.
  const uint64_t volumeBytes = v->partition.PartitionLength > 0 ? static_cast<uint64_t>(v->partition.PartitionLength) : bytes;
  const uint64_t total = volumeBytes / sectorSize;
  // A floppy's format is derived from the length of its medium, so the measured size is used for
  // it.
  const DiskGeometryRecord g = GeometryOf(v->device, floppy ? bytes : volumeBytes, sectorSize);
  // The caller's specialFunctions byte has to be saved because the next line resets the whole
  // record.
  const uint8_t special = params.specialFunctions;
  params = DosDeviceParameters();
  params.specialFunctions = special;
  params.deviceType = floppy ? FloppyDeviceType(g.MediaType) : 5;
  params.deviceAttributes = static_cast<uint16_t>(v->driveType == driveFixed ? 0x01 : 0x02);
  // A count that does not fit 16 bits is reported as 0 instead of being cut to its low bits.
  params.cylinders = g.Cylinders > 0xFFFF ? 0 : static_cast<uint16_t>(g.Cylinders);
  params.bytesPerSector = Saturate16(sectorSize);
  params.media = floppy ? 0xF0 : 0xF8;
  params.sectorsPerTrack = static_cast<uint16_t>(g.SectorsPerTrack);
  params.heads = static_cast<uint16_t>(g.TracksPerCylinder);
  params.hiddenSectors = v->partition.HiddenSectors;
  // Just one of the two totals is filled in: 65535 sectors go into the 16-bit field, 65536 into
  // the large one.
  if (total <= 0xFFFF)
    params.totalSectors = static_cast<uint16_t>(total);
  else
    params.largeTotalSectors = Saturate32(total);
  return true;
}

// ---- Int2fDriver

int Int2fDriver::Load(const SystemRoots& roots, std::unique_ptr<Int2fDriver>& out) {
  auto driver = std::make_unique<Int2fDriver>();
  if (int e = driver->devices_.Load(roots)) return e;
  out = std::move(driver);
  return 0;
}

bool Int2fDriver::IsCdDrive(uint8_t drive) {
  const VolumeEntry* v = devices_.Volume(drive + 1);
  return v && v->driveType == driveCdRom;
}

bool Int2fDriver::AbsoluteRead(uint8_t drive, uint32_t sector, void* buffer) {
  if (!buffer || !IsCdDrive(drive)) return false;
  // IsCdDrive has already found this volume, so the lookup cannot give a null pointer. The buffer
  // must have room for 2048 bytes, as no size is passed in.
  return devices_.Read(devices_.Volume(drive + 1)->device, uint64_t{sector} * kCdSector, buffer, kCdSector);
}

bool Int2fDriver::VolumeSize(uint8_t drive, uint32_t& sectors) {
  uint64_t bytes = 0;
  uint32_t sectorSize = 0;
  if (!IsCdDrive(drive) || !devices_.Measure(devices_.Volume(drive + 1)->device, bytes, sectorSize)) return false;
  // The size is counted in 2048-byte sectors whatever Measure reports as the sector size, plus the
  // pause: 2048000 bytes are 1000 sectors and are returned as 1150.
  sectors = Saturate32(bytes / kCdSector + kMscdexPause);
  return true;
}
