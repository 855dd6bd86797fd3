// The minimum time the splash window stays up: start-up notes when the
// window was shown and, once every window is created, blocks until the
// time has passed since then. The wait processes no window messages.
#pragma once

#include <cstdint>
#include <functional>

#include "core/tickclock.h"

// How long the splash window stays up at least.
inline constexpr int64_t kSplashMinimumMs = 5000;

// kSplashMinimumMs, or a shorter time in milliseconds from the environment
// variable RECOVERY_SPLASH_MS (for tests and screenshots; values that are
// not a number from 0 to kSplashMinimumMs are ignored).
int64_t SplashMinimumMs();

class TSplashWait {
 public:
  // Sleeps the calling thread for the given milliseconds.
  using Sleeper = std::function<void(int64_t ms)>;

  // clock measures the elapsed time; sleep blocks (a real sleep by default).
  explicit TSplashWait(const IClock& clock = SystemClock(), Sleeper sleep = {});

  // Notes the moment the splash window was shown.
  void Start();
  // Blocks until durationMs have passed since Start; returns at once when
  // they have. Returns the milliseconds it waited.
  int64_t WaitUntilElapsed(int64_t durationMs);

 private:
  const IClock& clock_;
  Sleeper sleep_;
  int64_t startMs_ = 0;
};
