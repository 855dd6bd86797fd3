/*
 * Measures from the last granted pump, so refused calls don't postpone the next.
 */
#include "core/pumpthrottle.h"

bool TPumpThrottle::Due() {
  int64_t now = clock_.NowMs();
  if (havePumped_ && now - lastPump_ < interval_) return false;
  havePumped_ = true;
  lastPump_ = now;
  return true;
}
