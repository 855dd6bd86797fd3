// The positioned sector read that the physical-disk and logical-drive
// objects share: count sectors from a sector number of an open block device,
// in pieces of at most the transfer buffer's size, straight into the
// caller's buffer where the device allows it, with a log line on failure.
#pragma once

#include <cstdint>

#include "platform/blockdevice.h"
#include "platform/pagebuffer.h"

enum class TBlockReadResult {
  Ok,
  Failed,         // the read failed; the device may still be read
  DeviceChanged,  // the device vanished, lost its medium or ended early: reopen it
};

// Reads count sectors of 2^sectorShift bytes from sector into buffer.
// who and number name the reader and the disk or drive in the log line.
TBlockReadResult ReadBlockSectors(const BlockDevice& device, int sectorShift, int64_t sector, uint32_t count,
                                  void* buffer, const PageBuffer& transfer, const char* who, int number);
