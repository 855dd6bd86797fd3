/*
 * Sends SCSI commands to a drive through the SG_IO ioctl and copies the kernel's status fields
 * into a ScsiResult. Open gives the descriptor to the transport, which closes it on destruction.
 * The limits come from sysfs text files rather than from the drive, so they need the sysfs folder
 * passed to Open.
 */
#include "platform/sgiotransport.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

uint64_t ReadQueueNumber(const std::string& path) {
  std::ifstream f(path);
  uint64_t v = 0;
  if (!(f >> v)) return 0;
  return v;
}

}  // namespace

SgIoTransport::~SgIoTransport() {
  if (fd_ >= 0) ::close(fd_);
}

int SgIoTransport::Open(const std::string& devicePath, const std::string& sysPath, std::unique_ptr<SgIoTransport>& out) {
  int fd = ::open(devicePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  out.reset(new SgIoTransport(fd, sysPath));
  return 0;
}

ScsiResult SgIoTransport::Execute(const ScsiCommand& command) {
  ScsiResult r;
  sg_io_hdr_t io;
  std::memset(&io, 0, sizeof io);
  io.interface_id = 'S';
  io.dxfer_direction = command.dataLength ? SG_DXFER_FROM_DEV : SG_DXFER_NONE;
  io.cmd_len = command.cdbLength;
  io.cmdp = const_cast<uint8_t*>(command.cdb);
  io.dxfer_len = command.dataLength;
  io.dxferp = command.data;
  io.mx_sb_len = sizeof r.sense;
  io.sbp = r.sense;
  io.timeout = command.timeoutMs;
  // A call interrupted by a signal is issued again with the same header. After any other failure
  // the status fields keep their zero defaults, so error must be looked at as well, as Ok does.
  while (::ioctl(fd_, SG_IO, &io) != 0) {
    if (errno == EINTR) continue;
    r.error = errno;
    return r;
  }
  r.status = io.status;
  r.hostStatus = io.host_status;
  r.driverStatus = io.driver_status;
  r.senseLength = io.sb_len_wr;
  r.residual = io.resid;
  return r;
}

int SgIoTransport::GetCapabilities(ScsiCapabilitiesRecord& caps) {
  caps = ScsiCapabilitiesRecord();
  if (sysPath_.empty()) return ENOENT;
  const uint64_t kb = ReadQueueNumber(sysPath_ + "/queue/max_sectors_kb");
  // The bound keeps kb * 1024 within 32 bits: 4194303 is the largest value accepted. A missing or
  // unreadable file reads as 0 and ends here too, whereas the two numbers below may stay 0 without
  // failing the call.
  if (kb == 0 || kb > 0xFFFFFFFFull / 1024) return ENOENT;
  caps.MaximumTransferLength = static_cast<uint32_t>(kb * 1024);
  caps.MaximumPhysicalPages = static_cast<uint32_t>(ReadQueueNumber(sysPath_ + "/queue/max_segments"));
  caps.AlignmentMask = static_cast<uint32_t>(ReadQueueNumber(sysPath_ + "/queue/dma_alignment"));
  return 0;
}
