// SCSI pass-through on Linux: SG_IO on an optical drive node (/dev/srN),
// opened read-only. The transfer limit is the queue's max_sectors_kb.
#pragma once

#include <memory>
#include <string>

#include "platform/scsitransport.h"

class SgIoTransport : public ScsiTransport {
 public:
  ~SgIoTransport() override;

  // Opens devicePath (O_RDONLY | O_NONBLOCK, so a drive without a disc opens
  // too); sysPath is the drive's sysfs folder for its queue limits (may be
  // empty). Returns 0 with the transport in out, or an errno value.
  static int Open(const std::string& devicePath, const std::string& sysPath, std::unique_ptr<SgIoTransport>& out);

  // SG_IO with the data coming from the device; the call's errno, the SCSI,
  // host and driver status, up to 32 sense bytes and the residual.
  ScsiResult Execute(const ScsiCommand& command) override;
  // MaximumTransferLength from queue/max_sectors_kb, MaximumPhysicalPages
  // from queue/max_segments. ENOENT when sysfs does not tell.
  int GetCapabilities(ScsiCapabilitiesRecord& caps) override;

 private:
  SgIoTransport(int fd, std::string sysPath) : fd_(fd), sysPath_(std::move(sysPath)) {}
  int fd_;
  std::string sysPath_;
};
