// The exact item times of a drive's tree in a session file. The tree's own
// records keep DOS words only; the exact times follow the tree's end as a
// block of their own, which readers that stop at the tree's end (and find
// every drive through the file's index) never look at, and which a session
// without it simply lacks.
#pragma once

#include <cstdint>

class TCustomDrive;
class TStream;

// The first word of the block.
constexpr uint32_t kExactTimesMarker = 0xFFEE0003;

// Writes the block of the drive's tree as SaveTreeToStream stored it: u32
// marker, u32 count, then per item with an exact time its u32 place in the
// tree (counted over every stored item in the order the tree holds them),
// u8 which times follow (1 created, 2 modified, 4 accessed) and each of
// them as i64. Nothing when no item has one. False on a stream error.
bool WriteExactTimes(TStream& stream, TCustomDrive& drive);
// Reads the block after a tree that was read to its end, when it is there,
// and gives the items their exact times. The stream is left where it was
// when no block follows. A damaged block is logged and its rest passed
// over; the tree stays as read.
void ReadExactTimes(TStream& stream, TCustomDrive& drive);
