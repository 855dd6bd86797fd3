// File attribute bits as the saved files and the file lists carry them, and
// the mapping from the attribute byte of a FAT directory entry.
#pragma once

#include <cstdint>

enum TFileAttr : uint32_t {
  faReadOnly = 0x01,
  faHidden = 0x02,
  faSysFile = 0x04,
  faVolumeId = 0x08,
  faDirectory = 0x10,
  faArchive = 0x20,
  faNormal = 0x80,
};

// Keeps read-only, hidden, system, directory and archive; drops the volume
// label bit and 0x40. Returns faNormal when nothing is left.
uint32_t FATAttrToFileAttr(uint8_t fatAttr);
