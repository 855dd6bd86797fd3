// A monotonic millisecond clock. Code that measures intervals (progress
// redraws, throttled message pumping) takes it as an interface so tests can
// drive time by hand.
#pragma once

#include <cstdint>

class IClock {
 public:
  virtual ~IClock() = default;
  // Milliseconds since an arbitrary fixed point; never goes backwards.
  virtual int64_t NowMs() const = 0;
};

// The process-wide clock over the system's monotonic time.
const IClock& SystemClock();
