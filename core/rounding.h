// Rounding to the nearest whole number with halves going to the even
// neighbour, as the progress bar, the time estimate and the range dialogs use.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Returns v rounded half to even; NaN gives 0, values beyond the Int64 range
// are clamped to it.
inline int64_t RoundHalfEven(double v) {
  if (std::isnan(v)) return 0;
  constexpr double kMax = 9.2233720368547748e18;  // 2^63
  if (v >= kMax) return std::numeric_limits<int64_t>::max();
  if (v <= -kMax) return std::numeric_limits<int64_t>::min();
  double low = std::floor(v);
  double diff = v - low;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(low, 2.0) != 0.0)) low += 1.0;
  return static_cast<int64_t>(low);
}
