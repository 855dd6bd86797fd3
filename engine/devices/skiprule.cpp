#include "engine/devices/skiprule.h"

#include <cmath>
#include <limits>

#include "core/rounding.h"

int64_t ReadErrorSkip(int n) { return RoundHalfEven(std::exp(static_cast<double>(n < 0 ? 0 : n))); }

bool MoveToReadableArea(int64_t& position, int n, int64_t limit) {
  const int64_t skip = ReadErrorSkip(n);
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  position = position > kMax - skip ? kMax : position + skip;
  return position <= limit;
}

bool MoveToReadableArea(uint32_t& position, uint32_t limit, int n) {
  const int64_t skip = ReadErrorSkip(n);
  if (skip > int64_t{std::numeric_limits<uint32_t>::max()}) return false;
  const int64_t moved = int64_t{position} + skip;
  if (moved > int64_t{limit}) return false;
  position = static_cast<uint32_t>(moved);
  return true;
}
