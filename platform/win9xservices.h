// A small emulation of the Windows 9x disk services over the Linux block
// devices, so that the Windows 9x code paths of the sector I/O can run:
// the interrupt-13 extension driver (INT13EXT.VXD), the VWIN32 services
// (BIOS interrupt 0x13, absolute disk reads through interrupts 0x25 and
// 0x21/0x7305, DOS IOCTL 0x440D) and the MSCDEX driver (INT2F.VXD). Each call
// answers as the service does: true for success (carry clear), false for
// failure (carry set). BIOS disk numbers are those of DiskTable; DOS drive
// numbers are those of VolumeTable. Devices are only read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/blockdevice.h"
#include "platform/disktable.h"
#include "platform/volumetable.h"

// The devices the emulated services work on, with one device kept open.
class Win9xDevices {
 public:
  // Loads the disk table (volumes are listed on first use). Returns 0 or
  // an errno value when <sys>/block cannot be read.
  int Load(const SystemRoots& roots);
  bool Disk(int biosNumber, BlockDeviceEntry& out) const { return disks_.FindDisk(biosNumber, out); }
  // The volume of a drive number (1 = A:), or nullptr.
  const VolumeEntry* Volume(int driveNumber);
  // Length and sector size of a device; false when it cannot be opened or
  // holds no medium.
  bool Measure(const BlockDeviceEntry& e, uint64_t& bytes, uint32_t& sectorSize);
  // Reads len bytes at offset of the device; false on any failure.
  bool Read(const BlockDeviceEntry& e, uint64_t offset, void* buffer, size_t len);

 private:
  bool OpenCached(const BlockDeviceEntry& e);
  DiskTable disks_;
  VolumeTable volumes_;
  bool volumesLoaded_ = false;
  BlockDevice open_;
};

// The answer of the INT13EXT.VXD drive-parameter call (the INT 13h function
// 0x48 parameter block).
struct Int13ExtDriveParameters {
  uint16_t infoFlags = 0;  // bit 2: removable
  uint32_t cylinders = 0;
  uint32_t heads = 0;
  uint32_t sectorsPerTrack = 0;
  uint64_t totalSectors = 0;
  uint16_t bytesPerSector = 0;
};

// The request of the INT13EXT.VXD sector-read call.
struct Int13ExtReadRequest {
  uint8_t disk = 0;
  uint32_t sector = 0;
  uint8_t count = 1;
  void* buffer = nullptr;
  size_t bufferSize = 0;  // bytes the buffer can take
};

// Stands in for INT13EXT.VXD.
class Int13ExtDriver {
 public:
  enum Call : uint32_t { kReadSector = 2, kDriveParameters = 4 };
  // "Loads" the driver. Returns 0 or an errno value.
  static int Load(const SystemRoots& roots, std::unique_ptr<Int13ExtDriver>& out);
  // Call 2: reads request.count sectors of a BIOS disk.
  bool ReadSector(const Int13ExtReadRequest& request);
  // Call 4: the drive parameters of a BIOS disk.
  bool GetDriveParameters(uint8_t disk, Int13ExtDriveParameters& out);

 private:
  Win9xDevices devices_;
};

// The registers that BIOS interrupt 0x13 function 8 returns.
struct BiosDriveParameters {
  uint8_t bl = 0;   // drive type
  uint16_t cx = 0;  // bits 15-6: last cylinder (10 bits, high two in bits 7-6), bits 5-0: sectors per track
  uint8_t dh = 0;   // last head
  uint8_t dl = 0;   // number of drives
};

// The DISKIO packet of interrupts 0x25 and 0x21/0x7305.
struct DiskIoPacket {
  uint32_t startSector = 0;
  uint16_t count = 0;
  void* buffer = nullptr;
  size_t bufferSize = 0;  // bytes the buffer can take
};

// The parameter block of DOS IOCTL 0x440D, category 0x08, minor 0x60.
struct DosDeviceParameters {
  uint8_t specialFunctions = 0;  // in: bit 0 set = the current medium's BPB
  uint8_t deviceType = 0;        // 0 360K, 1 1.2M, 2 720K, 5 fixed disk, 7 other (1.44M), 9 2.88M
  uint16_t deviceAttributes = 0; // bit 0: not removable, bit 1: change line
  uint16_t cylinders = 0;        // 0 when the count does not fit
  uint8_t mediaType = 0;
  uint16_t bytesPerSector = 0;
  uint8_t sectorsPerCluster = 0;
  uint16_t reservedSectors = 0;
  uint8_t fats = 0;
  uint16_t rootEntries = 0;
  uint16_t totalSectors = 0;     // 0 when the count needs largeTotalSectors
  uint8_t media = 0;
  uint16_t sectorsPerFat = 0;
  uint16_t sectorsPerTrack = 0;
  uint16_t heads = 0;
  uint32_t hiddenSectors = 0;
  uint32_t largeTotalSectors = 0;
};

// Stands in for the VWIN32 services.
class Vwin32Service {
 public:
  static int Open(const SystemRoots& roots, std::unique_ptr<Vwin32Service>& out);
  // BIOS interrupt 0x13 function 0: reset; false for an absent drive.
  bool BiosReset(uint8_t drive);
  // BIOS interrupt 0x13 function 8: the drive parameters.
  bool BiosGetDriveParameters(uint8_t drive, BiosDriveParameters& out);
  // Interrupt 0x25, absolute disk read; drive 0 = A:.
  bool AbsoluteDiskRead(uint8_t drive, const DiskIoPacket& packet);
  // Interrupt 0x21 function 0x7305, extended absolute disk read; drive 1 = A:.
  bool ExtAbsoluteDiskRead(uint8_t drive, const DiskIoPacket& packet);
  // Interrupt 0x21 function 0x440D, category 0x08, minor 0x60: device
  // parameters; drive 1 = A:. Optical drives are refused as by the system.
  bool GetDeviceParameters(uint8_t drive, DosDeviceParameters& params);

 private:
  bool ReadVolume(int driveNumber, const DiskIoPacket& packet);
  Win9xDevices devices_;
};

// Stands in for INT2F.VXD, the MSCDEX services. Drive 0 = A:.
class Int2fDriver {
 public:
  enum Call : uint32_t { kCdTest = 1, kAbsoluteRead = 2, kVolumeSize = 3 };
  static int Load(const SystemRoots& roots, std::unique_ptr<Int2fDriver>& out);
  // Call 1: whether the drive is a CD drive.
  bool IsCdDrive(uint8_t drive);
  // Call 2: reads one 2048-byte sector into buffer (at least 2048 bytes).
  bool AbsoluteRead(uint8_t drive, uint32_t sector, void* buffer);
  // Call 3: the volume size in sectors, counted with the 150 sectors of the
  // first track's pause as MSCDEX does (saturated at 32 bits).
  bool VolumeSize(uint8_t drive, uint32_t& sectors);

 private:
  Win9xDevices devices_;
};
