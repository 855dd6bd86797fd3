// TLDiskIO reads whole sectors of logical drives addressed by drive number
// (1 = A: to 26 = Z:, see VolumeTable) and reports their geometry for device
// detection; for CD and DVD drives it reads data sectors, raw audio sectors
// and the two tables of contents through its SCSI pass-through object
// (TIoctlScsi). One instance serves the whole program and keeps one volume
// open at a time. On the NT family (the native path) it reads the Linux
// block devices and sends SCSI commands over a transport (SG_IO by default);
// when the OS flag says Windows 9x it goes through the emulated VWIN32 and
// MSCDEX services. Volumes and discs are only read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/diskio/drivegeometry.h"
#include "engine/diskio/ioctlscsi.h"
#include "platform/blockdevice.h"
#include "platform/pagebuffer.h"
#include "platform/scsitransport.h"
#include "platform/sysroots.h"
#include "platform/volumetable.h"
#include "platform/win9xservices.h"

class TLDiskIO {
 public:
  static constexpr uint32_t kBufferSize = 0x200000;  // 2 MiB

  // Opens the SCSI transport of an optical drive; nullptr when it cannot,
  // with errno saying why (EACCES when the user may not open it).
  using TransportFactory = std::function<std::unique_ptr<ScsiTransport>(const VolumeEntry&)>;

  // Notes the OS family flags and allocates the page-aligned transfer buffer;
  // on the NT family it lends the buffer to the SCSI object, on Windows 9x it
  // opens the emulated VWIN32 and MSCDEX services. A failure shows a warning
  // box ("TLDiskIo.Create: ..."). roots says where the devices are.
  explicit TLDiskIO(const SystemRoots& roots = SystemRoots());
  ~TLDiskIO();
  TLDiskIO(const TLDiskIO&) = delete;
  TLDiskIO& operator=(const TLDiskIO&) = delete;

  // Replaces how optical drives are reached (the default opens SG_IO on the
  // drive's node); tests hand in a simulated drive. Closes the open volume.
  void SetTransportFactory(TransportFactory factory);

  // Closes the open volume and the services' devices, forgets the last
  // drive and the volume table, so the next call sees the volumes as they
  // are now. Device detection calls it first.
  void CloseHandles();

  // The volume behind a drive number (device, drive type, label, mount
  // point, file system), or nullptr when there is none.
  const VolumeEntry* Volume(int drive);

  // Fills geometry for a drive number. False (logged) when the drive does
  // not exist or cannot be opened, when its geometry cannot be read, or when
  // a CD/DVD drive holds no disc.
  bool GetGeometry(int drive, TLDriveGeometry& geometry);
  // The errno of the failed open of the volume's node in the last
  // GetGeometry (EACCES when the user may not read it; ENOMEDIUM for a
  // CD/DVD drive without a disc); 0 when the node opened or the call failed
  // for another reason.
  int LastOpenError() const { return lastOpenError_; }

  // Reads count whole sectors from sector into buffer: 2048-byte sectors
  // through READ(12) for a CD/DVD drive, positioned reads of the volume
  // otherwise. False (logged) for a missing or vanished drive, a read error,
  // a short read or a failed command.
  bool ReadSectors(int drive, uint32_t count, void* buffer, int64_t sector);

  // Reads count raw 2352-byte sectors of a CD/DVD drive. NT only: false
  // without touching the buffer on Windows 9x and for other drives.
  bool ReadAudioSectors(int drive, int64_t sector, void* buffer, uint32_t count);

  // Reads READ TOC format 0 into toc (804 bytes) and format 2 into fullToc
  // (1104 bytes); each is zeroed first and stays zero when its command fails.
  // True when the plain table (format 0) was read. NT only, CD/DVD drives
  // only: false without touching the buffers otherwise.
  bool ReadTOC(int drive, uint8_t* toc, uint8_t* fullToc);

  // Where the devices are looked up.
  const SystemRoots& Roots() const { return roots_; }

  uint8_t IsNT = 1;       // NT family (taken at creation)
  uint8_t IsOSR2 = 0;     // Windows 95 OSR2 or later (the FAT32 disk calls)
  uint8_t UseINT25 = 1;   // Windows 9x: volumes through the absolute disk reads

  TIoctlScsi& Scsi() { return scsi_; }
  int OpenDrive() const { return openDrive_; }
  int SectorShift() const { return sectorShift_; }
  const TLDriveGeometry& DriveGeometry() const { return driveGeometry_; }
  uint8_t* Buffer() const { return buffer_.Data(); }
  uint32_t BufferSize() const { return static_cast<uint32_t>(buffer_.Size()); }

 private:
  const VolumeTable& Volumes();
  bool OpenVolume(int drive);
  void CloseVolume();
  bool IsOpenCd() const { return transport_ != nullptr; }
  bool GetGeometryNT(int drive, TLDriveGeometry& g);
  bool GetCdGeometry(const VolumeEntry& v, TLDriveGeometry& g);
  bool GetVolumeGeometry(const VolumeEntry& v, TLDriveGeometry& g);
  bool GetGeometry9x(int drive, TLDriveGeometry& g);
  bool IsCdDrive9x(int drive);
  bool ReadSectors9x(int drive, uint32_t count, void* buffer, int64_t sector);
  bool ReadCdSectors(uint32_t count, void* buffer, int64_t sector);
  void LoadWin9xServices(bool showErrors);

  SystemRoots roots_;
  DiskTable disks_;
  VolumeTable volumes_;
  bool tablesLoaded_ = false;
  TransportFactory factory_;

  BlockDevice volumeHandle_;
  std::unique_ptr<ScsiTransport> transport_;  // the open CD/DVD drive's transport
  int openDrive_ = -1;
  int lastOpenError_ = 0;
  int sectorShift_ = -1;
  TLDriveGeometry driveGeometry_;
  TIoctlScsi scsi_;
  PageBuffer buffer_;

  std::unique_ptr<Vwin32Service> vwin32_;
  std::unique_ptr<Int2fDriver> int2f_;
  int lastDrive9x_ = -1;     // the drive last asked about on Windows 9x
  bool lastIsCd9x_ = false;  // and whether it is a CD drive
  uint32_t lastBps9x_ = 0;   // and its bytes per sector
};
