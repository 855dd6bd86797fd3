// Reads CD and DVD drives with SCSI commands sent through a pass-through
// transport: 2048-byte data sectors (READ(12)), raw 2352-byte audio sectors
// (READ CD), the tables of contents (READ TOC formats 0 and 2) and the
// capacity (READ CAPACITY). The logical-drive object owns it and lends it the
// transport of the open drive and its page-aligned transfer buffer; large
// reads are split into commands that fit the buffer and the adapter's
// transfer limit.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/scsitransport.h"

class TIoctlScsi {
 public:
  static constexpr uint32_t kDataBlockSize = 2048;
  static constexpr uint32_t kAudioBlockSize = 2352;
  static constexpr uint32_t kTocSize = 804;       // READ TOC format 0
  static constexpr uint32_t kFullTocSize = 1104;  // READ TOC format 2
  static constexpr uint32_t kDataTimeoutMs = 10000;
  static constexpr uint32_t kCapacityTimeoutMs = 1000;

  // No transport, no buffer.
  TIoctlScsi() = default;

  // Lends the transfer buffer. Logs it; refuses (with a log line, returning
  // false) a nil buffer or a size that is 0 or not a multiple of 4096.
  bool SetAlignedDataBuf(uint8_t* buffer, uint32_t size);
  // Lends the transport of the open drive; nullptr when none is open.
  void SetDeviceHandle(ScsiTransport* transport) { DeviceHandle = transport; }

  // Asks the adapter's limits and lowers the per-command size to its maximum
  // transfer length when that is smaller than the buffer. Run on each open.
  void adjustSCSIBufToDeviceCapabilities();

  // Reads count 2048-byte sectors from address into buffer, in as few
  // commands as the per-command size allows. False (with a log line that
  // holds the SCSI status and the sense bytes) without transport or buffer,
  // or when a command fails; the transfer stops at the first failure.
  bool readSectors(void* buffer, uint32_t address, uint32_t count);
  // As readSectors for raw 2352-byte audio sectors (READ CD, user data).
  bool readAudioCDSectors(void* buffer, uint32_t address, uint32_t count);
  // READ TOC format 0 into an 804-byte buffer, zeroed first and left zeroed
  // on failure. False without transport or when the command fails.
  bool readTOC(uint8_t* buffer);
  // READ TOC format 2 (the full TOC with sessions) into a 1104-byte buffer.
  bool readTOCFull(uint8_t* buffer);
  // READ CAPACITY: the last logical block address and the block length.
  // False without transport or when the command fails.
  bool readCapacity(uint32_t& lastAddress, uint32_t& blockLength);

  // What the last command returned (sense data included).
  const ScsiResult& LastResult() const { return last_; }

  // Command blocks, multi-byte fields big-endian.
  static std::array<uint8_t, 12> Read12Cdb(uint32_t address, uint32_t blocks);
  static std::array<uint8_t, 12> ReadCdCdb(uint32_t address, uint32_t blocks);
  static std::array<uint8_t, 10> ReadTocCdb(uint8_t format, uint16_t allocationLength);
  static std::array<uint8_t, 10> ReadCapacityCdb();

  uint8_t* DataBuffer = nullptr;   // the borrowed transfer buffer
  uint32_t DataBufferSize = 0;     // bytes of it used per command
  ScsiCapabilitiesRecord Capabilities;
  uint8_t CapabilitiesValid = 0;
  ScsiTransport* DeviceHandle = nullptr;  // borrowed

 private:
  // Sends one command; an exception counts as a failed call.
  bool Send(const uint8_t* cdb, uint8_t cdbLength, void* data, uint32_t length, uint32_t timeoutMs, const char* who);
  bool ReadBlocks(void* buffer, uint32_t address, uint32_t count, bool audio);
  bool ReadTocFormat(uint8_t* buffer, uint8_t format, uint32_t size, const char* who);
  void LogTransportError(const char* who) const;

  uint32_t bufferCapacity_ = 0;
  ScsiResult last_;
};

// The 32 sense bytes as hexadecimal text, two digits per byte separated by blanks.
std::string SenseText(const ScsiResult& result);
