// A device: a source of sectors numbered from 0 with 64-bit sector numbers
// (a physical disk, a logical drive or a sector image file). Every read of
// every file system ends in TDevice::ReadSec. Devices are only read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// An inclusive range of sectors known to be unreadable.
struct TBadSectorRange {
  int64_t First = 0;
  int64_t Last = 0;
};

class TDevice {
 public:
  TDevice();
  virtual ~TDevice();
  TDevice(const TDevice&) = delete;
  TDevice& operator=(const TDevice&) = delete;

  // Reads count whole sectors from sector without retry; false on failure.
  virtual bool ReadRaw(uint32_t count, void* buffer, int64_t sector) = 0;
  // Reads the device's record from a session stream; false on a bad record.
  virtual bool LoadFromStream(TStream& stream);
  // Writes the device's record to a session stream; false on failure.
  virtual bool SaveToStream(TStream& stream);

  // The read of every file system: through the read-ahead cache when the
  // device uses it, then with bad ranges and the retry prompt. False when the
  // read failed or was aborted.
  bool ReadSec(uint32_t count, void* buffer, bool showErrors, int64_t sector);
  // As ReadSec without the cache.
  bool ReadSecUncached(uint32_t count, void* buffer, bool showErrors, int64_t sector);
  // Sets CacheEnabled and returns the previous value.
  bool SetCacheEnabled(bool value);
  void ClearBadSectors();
  void ResetReadAhead() { ReadAheadCount = 0; }

  uint8_t CacheEnabled = 0;
  std::u16string Name;
  uint8_t DeviceFlagA = 1;
  uint8_t CollectBadSectors = 0;
  uint8_t DeviceFlagB = 1;
  TDeviceType DeviceType = dtUnknown;
  uint16_t Number = 0;
  uint16_t Attr = 0;
  int64_t TotalSec = 0;
  uint32_t SectorsPerTrack = 0;
  uint32_t Heads = 0;
  uint32_t Cylinders = 0;
  uint16_t BytesPerSector = 512;
  uint16_t InfoFlags = 0;
  uint8_t SlowDevice = 0;
  uint32_t ReadAheadCount = 0;
  std::vector<TBadSectorRange> BadSectors;
  uint8_t TOC[804] = {};
  uint8_t FullTOC[1104] = {};
  uint8_t DiskGeometry[24] = {};
  uint8_t PartitionInfo[32] = {};
};
