// The SCSI pass-through seam: a command block and a data buffer go in,
// status, sense data and the residual come out. The Linux implementation is
// SgIoTransport; tests and the CD work use a simulated drive.
#pragma once

#include <cstddef>
#include <cstdint>

// One data-in command. The data buffer receives up to dataLength bytes.
struct ScsiCommand {
  const uint8_t* cdb = nullptr;
  uint8_t cdbLength = 0;
  void* data = nullptr;
  uint32_t dataLength = 0;
  uint32_t timeoutMs = 10000;
};

// What came back. The command succeeded only when the call was made
// (error 0) and the SCSI, host and driver status are all clean.
struct ScsiResult {
  int error = 0;              // errno of the pass-through call itself; 0 when it was made
  uint8_t status = 0;         // SCSI status (2 = CHECK CONDITION)
  uint16_t hostStatus = 0;    // adapter status (0 = fine)
  uint16_t driverStatus = 0;  // driver status (0 = fine)
  uint8_t sense[32] = {};     // sense data, fixed format
  uint8_t senseLength = 0;    // valid bytes of sense
  int32_t residual = 0;       // requested minus transferred bytes

  bool Ok() const { return error == 0 && status == 0 && hostStatus == 0 && driverStatus == 0; }
  // Sense key, additional sense code and qualifier; 0 when no sense came.
  uint8_t SenseKey() const { return senseLength > 2 ? sense[2] & 0x0F : 0; }
  uint8_t Asc() const { return senseLength > 12 ? sense[12] : 0; }
  uint8_t Ascq() const { return senseLength > 13 ? sense[13] : 0; }
};

enum : uint8_t { kScsiStatusGood = 0x00, kScsiStatusCheckCondition = 0x02 };

// The adapter's limits, laid out as the IO_SCSI_CAPABILITIES record (24 bytes).
struct ScsiCapabilitiesRecord {
  uint32_t Length = 24;
  uint32_t MaximumTransferLength = 0;  // bytes per command
  uint32_t MaximumPhysicalPages = 0;
  uint32_t SupportedAsynchronousEvents = 0;
  uint32_t AlignmentMask = 0;
  uint8_t TaggedQueuing = 0;
  uint8_t AdapterScansDown = 0;
  uint8_t AdapterUsesPio = 0;
  uint8_t Reserved = 0;
};
static_assert(sizeof(ScsiCapabilitiesRecord) == 24);

class ScsiTransport {
 public:
  virtual ~ScsiTransport() = default;
  // Sends one data-in command and waits for it (at most its time-out).
  virtual ScsiResult Execute(const ScsiCommand& command) = 0;
  // The adapter's limits. Returns 0 or an errno value when they are unknown.
  virtual int GetCapabilities(ScsiCapabilitiesRecord& caps) = 0;
};
