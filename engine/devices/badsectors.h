// Known unreadable sector ranges of a device and the lookup that tells the
// sector read which part of a piece to skip and which to read.
#pragma once

#include <cstdint>
#include <vector>

// An inclusive range of sectors known to be unreadable (16 bytes in
// sessions).
struct TBadSectorRange {
  int64_t First = 0;
  int64_t Last = 0;
};

using TBadSectorList = std::vector<TBadSectorRange>;

// The answer for a piece [s, e].
struct TBadSectorLookup {
  bool skip = false;    // the first `count` sectors lie in a known range
  int64_t count = 0;    // sectors from s that the answer covers
  int containing = -1;  // with skip: the range that holds s
  int upper = -1;       // otherwise: a range starting at s + 1 (the last such), or -1
  int lower = -1;       // otherwise: a range ending at s - 1 (the last such), or -1
};

// Looks the piece from sector s to sector e (s <= e) up in ranges. The
// first range in list order that holds s answers "skip" up to the smaller of
// e and its Last. Otherwise the answer is "read" from s up to the sector
// before the nearest range that starts within (s, e], or up to e.
TBadSectorLookup FindBadSectorRange(const TBadSectorList& ranges, int64_t s, int64_t e);

// Adds a newly failed sector to the ranges: nothing when a range already
// holds it; else it extends the pending range when there is one, else lowers
// the First of the upper neighbour, else raises the Last of the lower
// neighbour, else it starts the pending range [sector, sector]. lookup is
// the answer FindBadSectorRange gave for the piece that starts at sector.
void RecordBadSector(TBadSectorList& ranges, const TBadSectorLookup& lookup, int64_t sector, bool& havePending,
                     TBadSectorRange& pending);
