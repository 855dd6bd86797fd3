// TPDiskIO reads whole sectors of physical disks addressed by BIOS-style
// disk numbers (0 and 1 the floppy drives A: and B:, 128 + k the k-th hard
// disk, see DiskTable) and reports each disk's geometry for device
// detection. One instance serves the whole program and keeps one disk open
// at a time. On the NT family (the native path) it reads the Linux block
// devices; when the OS flag says Windows 9x it goes through the emulated
// interrupt-13 extension driver and BIOS services. Disks are only read.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/diskio/drivegeometry.h"
#include "platform/blockdevice.h"
#include "platform/disktable.h"
#include "platform/pagebuffer.h"
#include "platform/sysroots.h"
#include "platform/win9xservices.h"

class TPDiskIO {
 public:
  static constexpr uint32_t kBufferSize = 0x200000;  // 2 MiB

  // Notes the OS family, allocates the page-aligned transfer buffer and, on
  // Windows 9x, loads the interrupt-13 extension driver. A failure shows a
  // warning box ("PDiskIO.Create: ...") and leaves the object usable but
  // unable to read. roots says where the devices are (tests use a fake tree).
  explicit TPDiskIO(const SystemRoots& roots = SystemRoots());
  ~TPDiskIO();
  TPDiskIO(const TPDiskIO&) = delete;
  TPDiskIO& operator=(const TPDiskIO&) = delete;

  // Closes the open disk and the driver's devices and forgets the list of
  // disks, so the next call sees the disks as they are now. Device detection
  // calls it first.
  void CloseHandles();

  // Fills geometry for a disk number. False (logged) when the disk does not
  // exist, cannot be opened, holds no medium or (on Windows 9x) when the
  // matching option is off or the driver is missing.
  bool GetGeometry(int disk, TDriveGeometry& geometry);
  // The errno of the failed open of the disk's node in the last GetGeometry
  // (EACCES when the user may not read it); 0 when the node opened or the
  // call failed for another reason.
  int LastOpenError() const { return lastOpenError_; }

  // Reads count whole sectors from sector into buffer (count x bytes per
  // sector bytes). True only when every byte was read; false (logged) for a
  // missing or vanished disk, a read error or a short read.
  bool ReadSectors(int disk, uint32_t count, void* buffer, int64_t sector);

  // The block device behind a disk number; false when there is none.
  bool FindDisk(int disk, BlockDeviceEntry& entry) { return Table().FindDisk(disk, entry); }
  // Where the devices are looked up.
  const SystemRoots& Roots() const { return roots_; }

  uint8_t IsNT = 1;         // NT family (taken at creation)
  uint8_t UseINT13 = 1;     // Windows 9x: floppies through BIOS interrupt 0x13
  uint8_t UseINT13EXT = 1;  // Windows 9x: disks through the interrupt-13 extension driver

  // The disk number the handle was opened for (-1 for none), log2 of its
  // sector size and its geometry.
  int OpenDisk() const { return openDisk_; }
  int SectorShift() const { return sectorShift_; }
  const TDriveGeometry& DriveGeometry() const { return driveGeometry_; }
  bool DiskHandleOpen() const { return diskHandle_.IsOpen(); }
  bool DriverLoaded() const { return int13Handle_ != nullptr; }
  uint8_t* Buffer() const { return buffer_.Data(); }
  uint32_t BufferSize() const { return static_cast<uint32_t>(buffer_.Size()); }

 private:
  const DiskTable& Table();
  bool OpenDiskNT(int disk);
  bool GetGeometryNT(int disk, TDriveGeometry& g);
  bool GetGeometry9x(int disk, TDriveGeometry& g);
  bool ReadSectors9x(int disk, uint32_t count, void* buffer, int64_t sector);
  void LoadWin9xServices(bool showErrors);

  SystemRoots roots_;
  DiskTable table_;
  bool tableLoaded_ = false;
  BlockDevice diskHandle_;
  int openDisk_ = -1;
  int lastOpenError_ = 0;
  int sectorShift_ = -1;
  TDriveGeometry driveGeometry_;
  Int13ExtDriveParameters params9x_;  // the Windows 9x geometry, for disk9x_
  int disk9x_ = -1;
  std::unique_ptr<Int13ExtDriver> int13Handle_;
  std::unique_ptr<Vwin32Service> vwin32_;
  PageBuffer buffer_;
};

// The length of a disk in sectors as its partition layout tells it: the end
// of the partition that ends last (length / bytes per sector + hidden
// sectors) among the entries with a partition number; 0 without any.
int64_t DiskLengthFromLayout(const std::vector<PartitionInfoRecord>& layout, uint32_t bytesPerSector);
