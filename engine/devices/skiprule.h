// The read-error skip rule of the drives' lost-data searches: after the
// n-th read error in a row the search position moves on by Round(e^n)
// sectors (1, 3, 7, 20, 55, 148, 403 for n = 0 to 6). The drives'
// MoveToReadableArea operations call these.
#pragma once

#include <cstdint>

// Round(e^n) with halves to even; n below 0 counts as 0, and a skip too
// large for 64 bits is the largest 64-bit value.
int64_t ReadErrorSkip(int n);

// Adds the skip for n errors to position (saturating at the largest 64-bit
// value) and returns whether the new position is not beyond limit.
bool MoveToReadableArea(int64_t& position, int n, int64_t limit);

// The 32-bit form: when position + skip fits 32 bits and is not beyond
// limit, stores it and returns true; otherwise leaves position unchanged and
// returns false.
bool MoveToReadableArea(uint32_t& position, uint32_t limit, int n);
