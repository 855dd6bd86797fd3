// A clock that tests move by hand.
#pragma once

#include <cstdint>

#include "core/tickclock.h"

namespace testsupport {

class FakeClock : public IClock {
 public:
  explicit FakeClock(int64_t start = 1000) : now_(start) {}
  int64_t NowMs() const override { return now_; }
  void Advance(int64_t ms) { now_ += ms; }
  void Set(int64_t ms) { now_ = ms; }

 private:
  int64_t now_;
};

}  // namespace testsupport
