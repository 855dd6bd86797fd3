// The bit values of the drive and item model: drive kind and state bits,
// item bits and the item condition. Session files store them as they are.
#pragma once

#include <cstdint>

#include "core/mainsurface.h"

// Bits of TCustomDrive::Flags; all clear after creation.
enum TDriveFlags : uint32_t {
  // The drive kind (bits 0-2), set by the scanners. Any of these bits marks a
  // lost drive.
  dfFoundByBootSector = 0x01,
  dfBootSectorRebuilt = 0x02,
  dfRawSignatureDrive = 0x04,
  dfAssembledFromFolders = 0x06,
  dfKindMask = 0x07,
  // The drive was read from a session file.
  dfFromSession = 0x10,
  // The drive is not properly mounted; nothing can be saved from it.
  dfNotMounted = 0x20,
  // The image file of the drive's device could not be opened (session).
  dfImageNotOpened = 0x40,
  // No device of this computer could be assigned to the drive (session).
  dfNoSystemDevice = 0x80,
};

// Bits of TCustomItem::Flags.
enum TItemFlags : uint32_t {
  ifDeleted = 0x01,
  // Found by a scan; the size of such a file is limited (TCustomFile::SetSize).
  ifLost = 0x02,
  ifAudioTrack = 0x04,
};

// How likely an item's data is intact: icGood 1, icPoor 2, icFair 4,
// icUnknown 8 (the default). The main window's condition filter is a mask of
// the same bits.
using TItemCondition = TItemConditionBits;

// The deepest folder nesting that walks, copies and counts follow; deeper
// trees are damaged and their walks stop there.
constexpr int kMaxDirDepth = 256;
