// Limits how often a long operation lets the user interface process its
// pending messages: at most once per interval, however often it is asked.
#pragma once

#include <cstdint>

#include "core/tickclock.h"

class TPumpThrottle {
 public:
  static constexpr int64_t kDefaultIntervalMs = 50;

  explicit TPumpThrottle(const IClock& clock, int64_t intervalMs = kDefaultIntervalMs)
      : clock_(clock), interval_(intervalMs) {}

  // True when the caller should pump now: on the first call and whenever at
  // least the interval has passed since the last call that returned true.
  bool Due();
  // Makes the next Due() return true.
  void Reset() { havePumped_ = false; }

 private:
  const IClock& clock_;
  int64_t interval_;
  bool havePumped_ = false;
  int64_t lastPump_ = 0;
};
