/*
 * Provides one shared clock, created on first use, whose milliseconds never run backwards and so
 * suit measuring intervals.
 */
#include "core/tickclock.h"

#include <chrono>

namespace {

class TSteadyClock : public IClock {
 public:
  int64_t NowMs() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
};

}  // namespace

const IClock& SystemClock() {
  static const TSteadyClock clock;
  return clock;
}
