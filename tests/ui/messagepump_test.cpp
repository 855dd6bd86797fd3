/*
 * Checks with a hand-moved clock that the pump handles a waiting Qt event on its first call,
 * leaves the next one queued 49 ms later and handles it at 50 ms.
 */
#include "ui/messagepump.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include "tests/support/fakeclock.h"

namespace {

TEST(QtMessagePump, ProcessesEventsAtMostEveryFiftyMilliseconds) {
  testsupport::FakeClock clock;
  TQtMessagePump pump(clock);
  int handled = 0;
  auto post = [&] { QTimer::singleShot(0, qApp, [&] { ++handled; }); };
  post();
  EXPECT_TRUE(pump.ProcessMessages());
  EXPECT_EQ(handled, 1);
  post();
  clock.Advance(49);
  EXPECT_FALSE(pump.ProcessMessages());
  EXPECT_EQ(handled, 1);
  clock.Advance(1);
  EXPECT_TRUE(pump.ProcessMessages());
  EXPECT_EQ(handled, 2);
}

}  // namespace
