/*
 * Checks that a splash screen stays up for a minimum time counted from Start, so work done in
 * between shortens the wait. The clock and the sleep are passed in, and the fake sleep moves the
 * fake clock, so these tests take no real time; one test uses the real clock. The minimum itself
 * can be lowered through an environment variable.
 */
#include "core/splashwait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "tests/support/fakeclock.h"
#include "tests/support/scopedenv.h"

namespace {

struct SplashWaitTest : ::testing::Test {
  testsupport::FakeClock clock{1000};
  std::vector<int64_t> sleeps;
  // A sleep that may end early: it advances the clock by the given share.
  TSplashWait MakeWait(int percent = 100) {
    return TSplashWait(clock, [this, percent](int64_t ms) {
      sleeps.push_back(ms);
      // Advances by at least 1 ms. At 50 percent a 1 ms sleep would round down to 0, and a wait
      // that repeats until the time is reached would never end.
      clock.Advance(ms * percent / 100 > 0 ? ms * percent / 100 : 1);
    });
  }
};

// The clock starts at 1000, so 1200 ms of work and 3800 ms of sleep end at 6000, exactly 5000 ms
// after Start.
TEST_F(SplashWaitTest, WaitsForTheRestSinceStart) {
  TSplashWait wait = MakeWait();
  wait.Start();
  clock.Advance(1200);  // the windows took this long
  EXPECT_EQ(wait.WaitUntilElapsed(5000), 3800);
  EXPECT_EQ(clock.NowMs(), 6000);
  EXPECT_EQ(sleeps, std::vector<int64_t>{3800});
}

TEST_F(SplashWaitTest, NoWaitWhenTheTimeHasPassed) {
  TSplashWait wait = MakeWait();
  wait.Start();
  clock.Advance(7000);
  EXPECT_EQ(wait.WaitUntilElapsed(5000), 0);
  EXPECT_TRUE(sleeps.empty());
}

TEST_F(SplashWaitTest, SleepsThatEndEarlyAreRepeated) {
  TSplashWait wait = MakeWait(50);
  wait.Start();
  wait.WaitUntilElapsed(5000);
  EXPECT_GE(clock.NowMs(), 6000);
  EXPECT_GT(sleeps.size(), 1u);
}

TEST(SplashWait, RealClockWaitsAtLeastTheTime) {
  TSplashWait wait;
  // Taken before Start, so the measured span cannot be shorter than the wait itself.
  auto before = std::chrono::steady_clock::now();
  wait.Start();
  wait.WaitUntilElapsed(60);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(60));
}

// 0 is a valid value and turns the wait off. Values above 5000, negative, malformed or too large
// for the integer type give the full 5000.
TEST(SplashMinimum, EnvironmentMayOnlyShortenIt) {
  struct Case {
    const char* value;
    int64_t ms;
  } cases[] = {{nullptr, 5000}, {"0", 0}, {"250", 250}, {"5000", 5000}, {"5001", 5000},
               {"-1", 5000},    {"", 5000}, {"12x", 5000}, {"99999999999999999999", 5000}};
  for (const Case& c : cases) {
    testsupport::ScopedEnv env("RECOVERY_SPLASH_MS", c.value);
    EXPECT_EQ(SplashMinimumMs(), c.ms) << (c.value ? c.value : "(unset)");
  }
}

}  // namespace
