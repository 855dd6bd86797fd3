// The main window's message pump for long operations: processes the pending
// events of the user-interface thread, at most once per 50 ms however often
// it is called.
#pragma once

#include "core/pumpthrottle.h"
#include "core/tickclock.h"

class TQtMessagePump {
 public:
  explicit TQtMessagePump(const IClock& clock = SystemClock()) : throttle_(clock) {}
  // Processes pending events when the last run is at least 50 ms ago.
  // Returns whether it ran.
  bool ProcessMessages();

 private:
  TPumpThrottle throttle_;
};
