#include "engine/diskio/ldiskio.h"

#include <errno.h>

#include <algorithm>
#include <cstring>

#include "core/debugbox.h"
#include "core/msgbox.h"
#include "core/osflags.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "engine/diskio/blockread.h"
#include "platform/sgiotransport.h"

namespace {

constexpr uint32_t kCdSector = 2048;
constexpr uint32_t kMscdexPause = 150;
constexpr uint32_t kUnknownCdSectors = 409600;
constexpr uint8_t kSenseUnitAttention = 0x06;
// NOT READY with MEDIUM NOT PRESENT: a drive without a disc.
constexpr uint8_t kSenseNotReady = 0x02;
constexpr uint8_t kAscMediumNotPresent = 0x3A;

void ShowCreateError(const std::string& text) { ShowMessageBox(Utf8ToUtf16(text), u"Error", MsgKind::Warning, mbOK); }

std::unique_ptr<ScsiTransport> OpenSgIo(const VolumeEntry& v) {
  std::unique_ptr<SgIoTransport> t;
  if (int e = SgIoTransport::Open(v.device.devicePath, v.device.sysPath, t)) {
    DebugOutput(StrFormat("TLDiskIO: cannot open %s for SCSI pass-through: %s", v.device.devicePath.c_str(), std::strerror(e)), 1);
    errno = e;
    return nullptr;
  }
  return t;
}

// The media class of a DOS device type; removable unless the device says
// it is not.
void SetMediaClassFromDeviceType(uint8_t type, bool notRemovable, TGeometryFields& g) {
  if (type == 5)
    g.MediaClass = mcFixed;
  else if (type == 6 || type == 9)
    g.MediaClass = notRemovable ? mcUnknown : mcRemovable;
  else if (type <= 9)
    g.MediaClass = mcFloppy;
  g.Removable = notRemovable ? 0 : 1;
}

}  // namespace

TLDiskIO::TLDiskIO(const SystemRoots& roots) : roots_(roots), factory_(OpenSgIo) {
  IsNT = IsWinNT() ? 1 : 0;
  IsOSR2 = IsWin95OSR2() ? 1 : 0;
  driveGeometry_.BytesPerSector = 512;
  if (buffer_.Allocate(kBufferSize) != 0)
    ShowCreateError("TLDiskIo.Create: Error allocating aligned memory buffer!");
  if (IsNT) {
    if (!buffer_.Empty()) scsi_.SetAlignedDataBuf(buffer_.Data(), kBufferSize);
  } else {
    LoadWin9xServices(true);
  }
}

TLDiskIO::~TLDiskIO() { CloseVolume(); }

void TLDiskIO::LoadWin9xServices(bool showErrors) {
  vwin32_.reset();
  int2f_.reset();
  if (Vwin32Service::Open(roots_, vwin32_) != 0 && showErrors)
    ShowCreateError("TLDiskIo.Create: Error loading \"VWIN32.VXD (INT25/26)\"");
  if (Int2fDriver::Load(roots_, int2f_) != 0 && showErrors)
    ShowCreateError("TLDiskIo.Create: Error loading \"INT2F.VXD\" (MSCDEX/CDFS)");
  lastDrive9x_ = -1;
}

void TLDiskIO::SetTransportFactory(TransportFactory factory) {
  CloseVolume();
  factory_ = std::move(factory);
}

void TLDiskIO::CloseVolume() {
  scsi_.SetDeviceHandle(nullptr);
  transport_.reset();
  volumeHandle_.Close();
  openDrive_ = -1;
}

void TLDiskIO::CloseHandles() {
  CloseVolume();
  tablesLoaded_ = false;
  lastDrive9x_ = -1;
  // The emulated services keep device lists of their own: reopening them
  // makes them see the volumes as they are now.
  if (!IsNT) LoadWin9xServices(false);
}

const VolumeTable& TLDiskIO::Volumes() {
  if (!tablesLoaded_) {
    if (int e = disks_.Load(roots_))
      DebugOutput(StrFormat("TLDiskIO: cannot list the devices in %s/block: %s", roots_.sys.c_str(), std::strerror(e)), 1);
    volumes_.Load(disks_);
    tablesLoaded_ = true;
  }
  return volumes_;
}

const VolumeEntry* TLDiskIO::Volume(int drive) { return Volumes().Find(drive); }

bool TLDiskIO::GetGeometry(int drive, TLDriveGeometry& geometry) {
  lastOpenError_ = 0;
  return IsNT ? GetGeometryNT(drive, geometry) : GetGeometry9x(drive, geometry);
}

bool TLDiskIO::GetGeometryNT(int drive, TLDriveGeometry& g) {
  g = TLDriveGeometry();
  const VolumeEntry* v = Volume(drive);
  if (!v) {
    DebugOutput(StrFormat("TLDiskIO.GetGeometry: no drive %d", drive), 2);
    return false;
  }
  return v->driveType == driveCdRom ? GetCdGeometry(*v, g) : GetVolumeGeometry(*v, g);
}

bool TLDiskIO::GetCdGeometry(const VolumeEntry& v, TLDriveGeometry& g) {
  // The drive's own transport when it is the open one, else a new one that
  // lives for this query.
  std::unique_ptr<ScsiTransport> own;
  ScsiTransport* transport = openDrive_ == v.driveNumber ? transport_.get() : nullptr;
  if (!transport) {
    errno = 0;
    own = factory_ ? factory_(v) : nullptr;
    transport = own.get();
  }
  if (!transport) {
    lastOpenError_ = errno;
    DebugOutput(StrFormat("TLDiskIO.GetGeometry: cannot open CD/DVD drive %d (%s)", v.driveNumber, v.device.devicePath.c_str()), 1);
    return false;
  }
  uint64_t bytes = 0;
  BlockDevice device;
  if (device.Open(v.device.devicePath, false) != 0 || device.QuerySize(bytes) != 0) bytes = 0;
  g.DiskGeometry = SynthesizeOpticalGeometry(bytes);
  TakeDiskGeometry(g.DiskGeometry, g, "TLDiskIO.GetGeometry");
  g.MediaClass = mcCdDvd;
  g.Removable = 1;
  g.TotalSectors = ClampTo32(static_cast<uint64_t>(g.DiskGeometry.Cylinders) * g.Heads * g.SectorsPerTrack,
                             "TLDiskIO.GetGeometry", "sector count");
  ScsiTransport* previous = scsi_.DeviceHandle;
  scsi_.SetDeviceHandle(transport);
  uint32_t lastAddress = 0, blockLength = 0;
  const bool capacity = scsi_.readCapacity(lastAddress, blockLength);
  const ScsiResult answer = scsi_.LastResult();
  if (capacity && blockLength != 0) {
    g.TotalSectors = ClampTo32(uint64_t{lastAddress} + 1, "TLDiskIO.GetGeometry", "sector count");
    g.BytesPerSector = blockLength;
  }
  scsi_.SetDeviceHandle(previous);
  if (!capacity && answer.SenseKey() == kSenseNotReady && answer.Asc() == kAscMediumNotPresent) {
    lastOpenError_ = ENOMEDIUM;
    DebugOutput(
        StrFormat("TLDiskIO.GetGeometry: no disc in CD/DVD drive %d (%s)", v.driveNumber, v.device.devicePath.c_str()), 1);
    return false;
  }
  return true;
}

bool TLDiskIO::GetVolumeGeometry(const VolumeEntry& v, TLDriveGeometry& g) {
  BlockDevice device;
  if (int e = device.Open(v.device.devicePath, false)) {
    lastOpenError_ = e;
    DebugOutput(StrFormat("TLDiskIO.GetGeometry: cannot open drive %d (%s): %s", v.driveNumber, v.device.devicePath.c_str(),
                          std::strerror(e)),
                1);
    return false;
  }
  uint64_t bytes = 0;
  if (device.QuerySize(bytes) != 0 || bytes == 0) {
    DebugOutput(StrFormat("TLDiskIO.GetGeometry: no medium in drive %d (%s)", v.driveNumber, v.device.devicePath.c_str()), 2);
    return false;
  }
  const uint32_t bps = SectorSizeOf(device, v.device);
  const bool floppy = v.device.name.rfind("fd", 0) == 0;
  // A volume reports the geometry of the disk that holds it.
  uint64_t diskBytes = v.disk.name == v.device.name ? bytes : v.disk.sysfsSectors * 512;
  if (diskBytes == 0) diskBytes = bytes;
  g.DiskGeometry = floppy ? SynthesizeFloppyGeometry(bytes) : SynthesizeDiskGeometry(diskBytes, bps, v.disk.removable);
  TakeDiskGeometry(g.DiskGeometry, g, "TLDiskIO.GetGeometry");
  g.TotalSectors = ClampTo32(static_cast<uint64_t>(g.DiskGeometry.Cylinders) * g.Heads * g.SectorsPerTrack,
                             "TLDiskIO.GetGeometry", "sector count");
  SetMediaClassFromType(g.DiskGeometry.MediaType, g);
  g.PartitionInfo = v.partition;
  if (g.PartitionInfo.PartitionLength > 0 && bps)
    g.TotalSectors = ClampTo32(static_cast<uint64_t>(g.PartitionInfo.PartitionLength) / bps, "TLDiskIO.GetGeometry", "sector count");
  return true;
}

bool TLDiskIO::OpenVolume(int drive) {
  if (openDrive_ == drive && (volumeHandle_.IsOpen() || transport_)) return true;
  CloseVolume();
  openDrive_ = drive;
  sectorShift_ = -1;
  const VolumeEntry* v = Volume(drive);
  if (!v || !GetGeometryNT(drive, driveGeometry_)) return false;
  if (v->driveType == driveCdRom) {
    transport_ = factory_ ? factory_(*v) : nullptr;
    if (!transport_) return false;
    scsi_.SetDeviceHandle(transport_.get());
    scsi_.adjustSCSIBufToDeviceCapabilities();
  } else if (int e = volumeHandle_.Open(v->device.devicePath, false)) {
    DebugOutput(StrFormat("TLDiskIO: cannot open drive %d (%s): %s", drive, v->device.devicePath.c_str(), std::strerror(e)), 1);
    return false;
  }
  sectorShift_ = SectorShiftOf(driveGeometry_.BytesPerSector);
  return true;
}

bool TLDiskIO::ReadCdSectors(uint32_t count, void* buffer, int64_t sector) {
  if (sector < 0 || sector > 0xFFFFFFFFll) {
    DebugOutput(StrFormat("TLDiskIO.ReadSectors: sector %lld beyond the 32-bit address range", static_cast<long long>(sector)), 1);
    return false;
  }
  if (scsi_.readSectors(buffer, static_cast<uint32_t>(sector), count)) return true;
  const ScsiResult& r = scsi_.LastResult();
  // A changed medium or a vanished drive is opened afresh on the next call.
  if (r.SenseKey() == kSenseUnitAttention || r.error != 0) CloseVolume();
  return false;
}

bool TLDiskIO::ReadSectors(int drive, uint32_t count, void* buffer, int64_t sector) {
  if (buffer_.Empty()) return false;
  if (!IsNT) return ReadSectors9x(drive, count, buffer, sector);
  if (!OpenVolume(drive)) {
    DebugOutput(StrFormat("TLDiskIO.ReadSectors: drive %d cannot be read", drive), 1);
    return false;
  }
  if (IsOpenCd()) return ReadCdSectors(count, buffer, sector);
  const auto r = ReadBlockSectors(volumeHandle_, sectorShift_, sector, count, buffer, buffer_, "TLDiskIO.ReadSectors", drive);
  if (r == TBlockReadResult::DeviceChanged) CloseVolume();
  return r == TBlockReadResult::Ok;
}

bool TLDiskIO::ReadAudioSectors(int drive, int64_t sector, void* buffer, uint32_t count) {
  if (!IsNT || buffer_.Empty() || !OpenVolume(drive) || !IsOpenCd()) return false;
  if (sector < 0 || sector > 0xFFFFFFFFll) return false;
  if (scsi_.readAudioCDSectors(buffer, static_cast<uint32_t>(sector), count)) return true;
  const ScsiResult& r = scsi_.LastResult();
  if (r.SenseKey() == kSenseUnitAttention || r.error != 0) CloseVolume();
  return false;
}

bool TLDiskIO::ReadTOC(int drive, uint8_t* toc, uint8_t* fullToc) {
  if (!IsNT || !OpenVolume(drive) || !IsOpenCd()) return false;
  const bool plain = scsi_.readTOC(toc);
  scsi_.readTOCFull(fullToc);
  return plain;
}

// ---- Windows 9x

bool TLDiskIO::IsCdDrive9x(int drive) {
  if (drive != lastDrive9x_) {
    lastDrive9x_ = drive;
    lastIsCd9x_ = int2f_ && drive >= 1 && drive <= 26 && int2f_->IsCdDrive(static_cast<uint8_t>(drive - 1));
    lastBps9x_ = 0;
  }
  return lastIsCd9x_;
}

bool TLDiskIO::GetGeometry9x(int drive, TLDriveGeometry& g) {
  g = TLDriveGeometry();
  if (drive < 1 || drive > 26) return false;
  if (IsCdDrive9x(drive)) {
    g.MediaClass = mcCdDvd;
    g.Removable = 1;
    uint32_t size = 0;
    g.TotalSectors = int2f_->VolumeSize(static_cast<uint8_t>(drive - 1), size) && size > kMscdexPause
                         ? size - kMscdexPause
                         : kUnknownCdSectors;
    g.BytesPerSector = kCdSector;
    return true;
  }
  if (!UseINT25 || !vwin32_) return false;
  uint64_t total = 0;
  uint32_t bps = 0, cylinders = 0;
  DosDeviceParameters answer;
  bool second = false;
  for (uint8_t special : {uint8_t{1}, uint8_t{0}}) {
    DosDeviceParameters p;
    p.specialFunctions = special;
    if (!vwin32_->GetDeviceParameters(static_cast<uint8_t>(drive), p)) continue;
    const uint64_t chs = uint64_t{p.cylinders} * p.heads * p.sectorsPerTrack;
    total = std::max({total, chs, uint64_t{p.totalSectors}, uint64_t{p.largeTotalSectors}});
    bps = std::max<uint32_t>(bps, p.bytesPerSector);
    cylinders = p.cylinders;
    if (cylinders == 0 && p.heads && p.sectorsPerTrack)
      cylinders = ClampTo32(total / (uint64_t{p.heads} * p.sectorsPerTrack), "TLDiskIO.GetGeometry", "cylinder count");
    answer = p;
    second = special == 0;
  }
  if (!second) {
    DebugOutput(StrFormat("TLDiskIO.GetGeometry: no device parameters for drive %d", drive), 2);
    return false;
  }
  if (total >= 0xFFFFFFFFu)
    DebugOutput(StrFormat("TLDiskIO.GetGeometry: warning: drive %d reports the largest 32-bit sector count, "
                          "sectors beyond it cannot be read",
                          drive),
                1);
  g.Heads = answer.heads;
  g.Cylinders = cylinders;
  g.SectorsPerTrack = answer.sectorsPerTrack;
  g.BytesPerSector = bps;
  g.TotalSectors = ClampTo32(total, "TLDiskIO.GetGeometry", "sector count");
  SetMediaClassFromDeviceType(answer.deviceType, (answer.deviceAttributes & 0x01) != 0, g);
  lastBps9x_ = bps;
  return true;
}

bool TLDiskIO::ReadSectors9x(int drive, uint32_t count, void* buffer, int64_t sector) {
  if (drive < 1 || drive > 26) return false;
  if (sector < 0 || static_cast<uint64_t>(sector) + count > 0x100000000ull) {
    DebugOutput(StrFormat("TLDiskIO.ReadSectors: sector %lld beyond the 32-bit range", static_cast<long long>(sector)), 1);
    return false;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  if (IsCdDrive9x(drive)) {
    for (uint32_t i = 0; i < count; ++i) {
      if (!int2f_->AbsoluteRead(static_cast<uint8_t>(drive - 1), static_cast<uint32_t>(sector + i), buffer_.Data())) {
        DebugOutput(StrFormat("TLDiskIO.ReadSectors: INT2F read error on drive %d at sector %lld", drive,
                              static_cast<long long>(sector + i)),
                    1);
        return false;
      }
      std::memcpy(out + size_t{i} * kCdSector, buffer_.Data(), kCdSector);
    }
    return true;
  }
  if (!UseINT25 || !vwin32_) return false;
  if (lastBps9x_ == 0) {
    TLDriveGeometry g;
    if (!GetGeometry9x(drive, g) || g.BytesPerSector == 0) return false;
  }
  uint32_t done = 0;
  while (done < count) {
    DiskIoPacket packet;
    packet.startSector = static_cast<uint32_t>(sector + done);
    packet.count = static_cast<uint16_t>(std::min<uint32_t>(count - done, 0xFFFF));
    packet.buffer = out + size_t{done} * lastBps9x_;
    packet.bufferSize = size_t{packet.count} * lastBps9x_;
    const bool ok = IsOSR2 ? vwin32_->ExtAbsoluteDiskRead(static_cast<uint8_t>(drive), packet)
                           : vwin32_->AbsoluteDiskRead(static_cast<uint8_t>(drive - 1), packet);
    if (!ok) {
      DebugOutput(StrFormat("TLDiskIO.ReadSectors: %s read error on drive %d at sector %u, count %u",
                            IsOSR2 ? "INT21/7305" : "INT25", drive, packet.startSector, packet.count),
                  1);
      return false;
    }
    done += packet.count;
  }
  return true;
}
