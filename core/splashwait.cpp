/*
 * Supplies the splash time and blocks for what is left of it, counted from the clock reading that
 * Start stores, so Start must come before WaitUntilElapsed.
 */
#include "core/splashwait.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

int64_t SplashMinimumMs() {
  const char* text = std::getenv("RECOVERY_SPLASH_MS");
  if (!text) return kSplashMinimumMs;
  int64_t ms = 0;
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, ms);
  // The whole text must be a number: "200ms" stops short of end and gives the default.
  if (ec != std::errc() || ptr != end || ms < 0 || ms > kSplashMinimumMs) return kSplashMinimumMs;
  return ms;
}

TSplashWait::TSplashWait(const IClock& clock, Sleeper sleep) : clock_(clock), sleep_(std::move(sleep)) {
  if (!sleep_) sleep_ = [](int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

void TSplashWait::Start() { startMs_ = clock_.NowMs(); }

int64_t TSplashWait::WaitUntilElapsed(int64_t durationMs) {
  // If 1200 of 5000 ms have passed since Start, about 3800 are slept and returned.
  const int64_t before = clock_.NowMs();
  // The clock is monotonic; the loop covers sleeps that end early.
  for (int64_t left; (left = durationMs - (clock_.NowMs() - startMs_)) > 0;) sleep_(left);
  return clock_.NowMs() - before;
}
