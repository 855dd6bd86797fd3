// A device: a source of sectors numbered from 0 with 64-bit sector numbers
// (a physical disk, a logical drive or a sector image file). Every read of
// every file system ends in TDevice::ReadSec, which serves it from the
// read-ahead cache when the device uses one, skips known bad sectors,
// records newly found ones and asks the user how to go on. Devices are only
// read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/devices/badsectors.h"
#include "platform/diskrecords.h"

class TStream;

// The device kind, one byte (stored in sessions).
enum TDeviceType : uint8_t {
  dtUnknown = 0,
  dtFloppy = 1,
  dtRemovable = 2,
  dtFixed = 3,
  dtNetwork = 4,
  dtCDROM = 5,
  dtRAMDisk = 6,
};

// InfoFlags bits.
enum TDeviceInfoFlags : uint16_t { ifPartitionTable = 1, ifImageFile = 2 };
// Attr bits.
enum TDeviceAttr : uint16_t { daRemovable = 1 };

// How an image creation ended.
enum class TImageResult {
  Complete,        // every sector was read (or filled) and written
  NotOverwritten,  // the file existed and the user kept it
  Refused,         // the destination is no regular file, or lies on the imaged disk
  InvalidRange,    // the sector range is empty or outside the device
  CreateFailed,    // the file could not be created
  Cancelled,       // the user cancelled in the progress dialog
  Aborted,         // a read failed (the user chose Abort)
  WriteFailed,     // a write to the file failed
};

struct TImageReport {
  TImageResult result = TImageResult::CreateFailed;
  int64_t sectorsWritten = 0;  // sectors in the file
  int64_t sectorsFilled = 0;   // of those, unreadable sectors written as 0x20 bytes
  bool Complete() const { return result == TImageResult::Complete; }
};

class TDevice {
 public:
  TDevice();
  // Releases the device's read-ahead slots and frees its ranges.
  virtual ~TDevice();
  TDevice(const TDevice&) = delete;
  TDevice& operator=(const TDevice&) = delete;

  // Reads count whole sectors from sector without retry; false on failure.
  // A plain device (as a session may name one) reads nothing.
  virtual bool ReadRaw(uint32_t count, void* buffer, int64_t sector);
  // Whether ReadRaw may run on several threads at once, beside whatever
  // the owning thread does with the device meanwhile (a file read with
  // pread); the scan loop then reads its blocks on worker threads.
  virtual bool ReadsConcurrently() const { return false; }
  // Reads the device's record from a session stream, field by field,
  // little-endian. False when the stream ends inside the record; values
  // that cannot be used (reversed or negative ranges, a read-ahead that
  // would overflow a cache slot) are corrected with a log line.
  virtual bool LoadFromStream(TStream& stream);
  // Writes the device's record to a session stream; false on a stream error.
  virtual bool SaveToStream(TStream& stream);
  // The class name sessions store: "TDEVICE", "TLOCALDEVICE" or
  // "TIMAGEFILEDEVICE".
  virtual std::string StreamClassName() const { return "TDEVICE"; }
  // True when a file written at path would land on what this device reads:
  // the disk under a local device (unless the options allow it), or the
  // image file itself. Writers refuse such a destination.
  virtual bool DestinationOnSource(const std::string& path) const;
  // Why DestinationOnSource refuses, for the user: what would be written
  // onto and the option that lifts the refusal; empty for a plain device.
  virtual std::u16string DestinationOnSourceReason() const { return {}; }

  // The read of every file system: through the read-ahead cache when the
  // cache switch, the device's CacheEnabled and a non-zero ReadAheadCount
  // all hold, then as ReadSecUncached. False when the read failed or the
  // user chose Abort.
  bool ReadSec(uint32_t count, void* buffer, bool showErrors, int64_t sector);
  // The read with known bad ranges, the split into single sectors after an
  // error, the recording of new bad sectors and the retry prompt. Skipped
  // sectors come back as 0x20 bytes. False when sector is not below
  // TotalSec, when a sector fails and showErrors is false (and errors are
  // not ignored), or when the user chose Abort.
  bool ReadSecUncached(uint32_t count, void* buffer, bool showErrors, int64_t sector);
  // How many sectors of the last ReadSec or ReadSecUncached were filled
  // with 0x20 bytes instead of read.
  uint32_t FilledSectors() const { return filled_; }

  // Sets CacheEnabled and returns the previous value.
  bool SetCacheEnabled(bool value);
  // Frees all bad-sector ranges.
  void ClearBadSectors();
  // The range lookup for the piece [s, e] over this device's ranges.
  TBadSectorLookup FindBadSectorRange(int64_t s, int64_t e) const;
  // Sets ReadAheadCount to 0 (the device is then read directly).
  void ResetReadAhead() { ReadAheadCount = 0; }
  // ReadAheadCount, cut so that it fits a cache slot.
  uint32_t ReadAheadSectors() const;

  // Writes sectors first to last of device into a new image file at path,
  // one sector after the other, with the progress dialog and the retry
  // prompt. The destination must be a regular file that does not lie on the
  // imaged disk; an existing file is replaced only when the user agrees.
  static TImageReport CreateImageFile(TDevice& device, const std::string& path, int64_t first, int64_t last);

  uint8_t CacheEnabled = 0;
  std::u16string Name;
  uint8_t DeviceFlagA = 1;        // drives are detected together with the devices
  uint8_t CollectBadSectors = 0;  // use known ranges and record new ones
  uint8_t DeviceFlagB = 1;        // listed in the drive dialog's device tree
  TDeviceType DeviceType = dtUnknown;
  uint16_t Number = 0;            // ordinal of a physical disk within its type
  uint16_t Attr = 0;              // TDeviceAttr
  int64_t TotalSec = 0;
  uint32_t SectorsPerTrack = 0;
  uint32_t Heads = 0;
  uint32_t Cylinders = 0;
  uint16_t BytesPerSector = 512;
  uint16_t InfoFlags = 0;         // TDeviceInfoFlags
  uint8_t SlowDevice = 0;
  uint32_t ReadAheadCount = 0;    // sectors read ahead into the cache; 0 reads directly
  TBadSectorList BadSectors;
  uint8_t TOC[804] = {};          // READ TOC format 0 of a CD/DVD drive
  uint8_t FullTOC[1104] = {};     // READ TOC format 2
  DiskGeometryRecord DiskGeometry;
  PartitionInfoRecord PartitionInfo;

 private:
  bool ReadPieces(uint32_t count, uint8_t* buffer, bool showErrors, int64_t sector);
  // Handles a sector that failed alone; false ends the request (Abort or no
  // prompt). retry is set when the same sector is to be read again.
  bool HandleFailedSector(int64_t sector, uint32_t left, bool showErrors, bool& retry);
  void Fill(uint8_t* buffer, int64_t sectors);
  // Reads through the cache what it can serve or refill; returns the sectors
  // that were copied to buffer.
  uint32_t ReadCached(uint32_t count, uint8_t* buffer, int64_t sector);
  bool RefillSlot(int64_t sector);

  uint32_t filled_ = 0;
  // The read-ahead that failed last: requests there are read directly.
  int64_t failedAheadFirst_ = 0;
  int64_t failedAheadLast_ = -1;
};

// Switches a device's read-ahead cache on (or, with enabled false, off) for
// the life of the object and restores the previous state afterwards;
// nothing for nullptr.
class TDeviceCacheScope {
 public:
  explicit TDeviceCacheScope(TDevice* device, bool enabled = true)
      : device_(device), was_(device ? device->SetCacheEnabled(enabled) : false) {}
  ~TDeviceCacheScope() {
    if (device_) device_->SetCacheEnabled(was_);
  }
  TDeviceCacheScope(const TDeviceCacheScope&) = delete;
  TDeviceCacheScope& operator=(const TDeviceCacheScope&) = delete;

 private:
  TDevice* device_;
  bool was_;
};
