#include "engine/diskio/ioctlscsi.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <exception>
#include <string>

#include "core/debugbox.h"
#include "core/strformat.h"

namespace {

constexpr uint8_t kOpRead12 = 0xA8;
constexpr uint8_t kOpReadCd = 0xBE;
constexpr uint8_t kOpReadToc = 0x43;
constexpr uint8_t kOpReadCapacity = 0x25;

void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

uint32_t GetBE32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

std::string SenseText(const ScsiResult& result) {
  std::string s;
  for (size_t i = 0; i < sizeof result.sense; ++i) {
    if (i) s += ' ';
    s += StrFormat("%02X", result.sense[i]);
  }
  return s;
}

std::array<uint8_t, 12> TIoctlScsi::Read12Cdb(uint32_t address, uint32_t blocks) {
  std::array<uint8_t, 12> cdb{};
  cdb[0] = kOpRead12;
  PutBE32(&cdb[2], address);
  PutBE32(&cdb[6], blocks);
  return cdb;
}

std::array<uint8_t, 12> TIoctlScsi::ReadCdCdb(uint32_t address, uint32_t blocks) {
  std::array<uint8_t, 12> cdb{};
  cdb[0] = kOpReadCd;
  cdb[1] = 0;  // any sector type
  PutBE32(&cdb[2], address);
  cdb[6] = static_cast<uint8_t>(blocks >> 16);
  cdb[7] = static_cast<uint8_t>(blocks >> 8);
  cdb[8] = static_cast<uint8_t>(blocks);
  cdb[9] = 0x10;  // user data
  return cdb;
}

std::array<uint8_t, 10> TIoctlScsi::ReadTocCdb(uint8_t format, uint16_t allocationLength) {
  std::array<uint8_t, 10> cdb{};
  cdb[0] = kOpReadToc;
  cdb[1] = 0;  // addresses as logical block addresses
  cdb[2] = format;
  cdb[7] = static_cast<uint8_t>(allocationLength >> 8);
  cdb[8] = static_cast<uint8_t>(allocationLength);
  return cdb;
}

std::array<uint8_t, 10> TIoctlScsi::ReadCapacityCdb() {
  std::array<uint8_t, 10> cdb{};
  cdb[0] = kOpReadCapacity;
  return cdb;
}

bool TIoctlScsi::SetAlignedDataBuf(uint8_t* buffer, uint32_t size) {
  DebugOutput(StrFormat("TIoctlScsi.SetAlignedDataBuf: buf=%" PRIxPTR ", bufsize=%u", reinterpret_cast<uintptr_t>(buffer), size), 3);
  if (!buffer || size == 0 || size % 4096 != 0) {
    DebugOutput("TIoctlScsi.SetAlignedDataBuf: error - bufsize mod 4096<>0 or buf=nil", 1);
    return false;
  }
  DataBuffer = buffer;
  DataBufferSize = size;
  bufferCapacity_ = size;
  return true;
}

void TIoctlScsi::adjustSCSIBufToDeviceCapabilities() {
  if (!DeviceHandle) return;
  int rc = -1;
  try {
    rc = DeviceHandle->GetCapabilities(Capabilities);
  } catch (const std::exception& e) {
    DebugException("TIoctlScsi.adjustSCSIBufToDeviceCapabilities", e);
  }
  CapabilitiesValid = rc == 0 ? 1 : 0;
  DebugOutput(StrFormat("TIoctlScsi.adjustSCSIBufToDeviceCapabilities: result=%d, caps.MaximumTransferLength=%u "
                        "caps.MaximumPhysicalPages=%u",
                        CapabilitiesValid, Capabilities.MaximumTransferLength, Capabilities.MaximumPhysicalPages),
              3);
  // Each drive is fitted afresh: a smaller limit of an earlier drive does
  // not stay with the next one.
  DataBufferSize = bufferCapacity_;
  if (CapabilitiesValid && Capabilities.MaximumTransferLength > 0 && DataBufferSize > Capabilities.MaximumTransferLength) {
    DataBufferSize = Capabilities.MaximumTransferLength;
    DebugOutput(StrFormat("TIoctlScsi.adjustSCSIBufToDeviceCapabilities: resized aligneddataSize to %u", DataBufferSize), 3);
  }
}

bool TIoctlScsi::Send(const uint8_t* cdb, uint8_t cdbLength, void* data, uint32_t length, uint32_t timeoutMs,
                      const char* who) {
  ScsiCommand command;
  command.cdb = cdb;
  command.cdbLength = cdbLength;
  command.data = data;
  command.dataLength = length;
  command.timeoutMs = timeoutMs;
  try {
    last_ = DeviceHandle->Execute(command);
  } catch (const std::exception& e) {
    DebugException(who, e);
    last_ = ScsiResult();
    last_.error = EIO;
  }
  return last_.Ok();
}

void TIoctlScsi::LogTransportError(const char* who) const {
  if (last_.error == 0 && last_.hostStatus == 0 && last_.driverStatus == 0 && last_.residual == 0) return;
  DebugOutput(StrFormat("%s: pass-through error=%d, host_status=%d, driver_status=%d, residual=%d", who, last_.error,
                        last_.hostStatus, last_.driverStatus, last_.residual),
              1);
}

bool TIoctlScsi::ReadBlocks(void* buffer, uint32_t address, uint32_t count, bool audio) {
  const char* who = audio ? "TIoctlScsi.readAudioCDSectors" : "TIoctlScsi.readSectors";
  if (!DeviceHandle || !DataBuffer) return false;
  const uint32_t blockSize = audio ? kAudioBlockSize : kDataBlockSize;
  const uint32_t perCommand = DataBufferSize / blockSize;
  if (perCommand == 0) {
    DebugOutput(StrFormat("%s: transfer size %u holds no block", who, DataBufferSize), 1);
    return false;
  }
  if (uint64_t{address} + count > 0x100000000ull) {
    DebugOutput(StrFormat("%s: read error at startsec=%u, count=%u: beyond the 32-bit address range", who, address, count), 1);
    return false;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    const uint32_t blocks = std::min(perCommand, count);
    const uint32_t bytes = blocks * blockSize;
    const auto cdb = audio ? ReadCdCdb(address, blocks) : Read12Cdb(address, blocks);
    // A short transfer (residual) leaves stale bytes behind: it fails too.
    if (!Send(cdb.data(), 12, DataBuffer, bytes, kDataTimeoutMs, who) || last_.residual != 0) {
      DebugOutput(StrFormat("%s: read error at startsec=%u, transfer=%u, sptdwb.sptd.ScsiStatus=%d, sensebuf=%s", who,
                            address, blocks, last_.status, SenseText(last_).c_str()),
                  1);
      LogTransportError(who);
      return false;
    }
    std::memcpy(out, DataBuffer, bytes);
    out += bytes;
    address += blocks;
    count -= blocks;
  }
  return true;
}

bool TIoctlScsi::readSectors(void* buffer, uint32_t address, uint32_t count) { return ReadBlocks(buffer, address, count, false); }

bool TIoctlScsi::readAudioCDSectors(void* buffer, uint32_t address, uint32_t count) {
  return ReadBlocks(buffer, address, count, true);
}

bool TIoctlScsi::ReadTocFormat(uint8_t* buffer, uint8_t format, uint32_t size, const char* who) {
  if (!DeviceHandle || !buffer) return false;
  std::memset(buffer, 0, size);
  const auto cdb = ReadTocCdb(format, static_cast<uint16_t>(size));
  const bool ok = Send(cdb.data(), 10, buffer, size, kDataTimeoutMs, who);
  DebugOutput(StrFormat("%s: result=%d, status=%d, sptdwb.sptd.ScsiStatus=%d", who, ok ? 1 : 0, last_.error == 0 ? 1 : 0,
                        last_.status),
              3);
  if (!ok) {
    DebugOutput(StrFormat("%s: sensebuf=%s", who, SenseText(last_).c_str()), 1);
    LogTransportError(who);
    std::memset(buffer, 0, size);
  }
  return ok;
}

bool TIoctlScsi::readTOC(uint8_t* buffer) { return ReadTocFormat(buffer, 0, kTocSize, "TIoctlScsi.readTOC"); }

bool TIoctlScsi::readTOCFull(uint8_t* buffer) { return ReadTocFormat(buffer, 2, kFullTocSize, "TIoctlScsi.readTOCFull"); }

bool TIoctlScsi::readCapacity(uint32_t& lastAddress, uint32_t& blockLength) {
  if (!DeviceHandle) return false;
  uint8_t data[8] = {};
  const auto cdb = ReadCapacityCdb();
  const bool ok = Send(cdb.data(), 10, data, sizeof data, kCapacityTimeoutMs, "TIoctlScsi.readCapacity") &&
                  last_.residual == 0;
  if (ok) {
    lastAddress = GetBE32(data);
    blockLength = GetBE32(data + 4);
  }
  DebugOutput(StrFormat("TIoctlScsi.readCapacity: result=%d, lba=%u, blocklen=%u", ok ? 1 : 0, ok ? lastAddress : 0,
                        ok ? blockLength : 0),
              3);
  if (!ok) {
    DebugOutput(StrFormat("TIoctlScsi.readCapacity: sensebuf=%s", SenseText(last_).c_str()), 1);
    LogTransportError("TIoctlScsi.readCapacity");
  }
  return ok;
}
