/*
 * Checks how a second start finds the first one and asks it to raise its window. The first
 * instance answers from its event loop while the second one's Acquire blocks, so the tests run the
 * second on another thread and keep processing events on this one. The raise handler's return
 * value decides which result the second start gets.
 */
#include "ui/singleinstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocalSocket>
#include <QTest>
#include <QThread>
#include <fstream>
#include <functional>
#include <memory>

#include "tests/support/testsupport.h"

namespace {

using TResult = TSingleInstance::TResult;

class SingleInstanceTest : public ::testing::Test {
 protected:
  // Acquires a second instance on another thread (its calls block) while
  // this thread runs the first instance's event loop.
  TResult AcquireSecond(int timeoutMs) {
    // First is the one result that no caller of this helper expects, so it also exposes work that
    // never finished.
    TResult result = TResult::First;
    RunAside([&] {
      // Created, used and destroyed on the worker thread, so its Qt objects never change threads.
      TSingleInstance instance(folder(), QStringLiteral("inst"));
      result = instance.Acquire(timeoutMs);
    });
    return result;
  }
  // Runs work on a thread of its own while this thread processes events.
  static void RunAside(const std::function<void()>& work) {
    std::unique_ptr<QThread> thread(QThread::create(work));
    thread->start();
    // qWaitFor keeps events running for up to 15 seconds; a plain wait on the thread would stop
    // the first instance from answering.
    EXPECT_TRUE(QTest::qWaitFor([&] { return thread->isFinished(); }, 15000));
    thread->wait();
  }
  QString folder() const { return QString::fromStdString(dir.Path()); }

  // A folder per test keeps the shared name "inst" from clashing between tests.
  testsupport::TempDir dir;
};

TEST_F(SingleInstanceTest, SecondStartRaisesTheFirstWindow) {
  TSingleInstance first(folder(), QStringLiteral("inst"));
  int raised = 0;
  first.SetRaiseHandler([&] {
    ++raised;
    return true;
  });
  ASSERT_EQ(first.Acquire(), TResult::First);
  EXPECT_TRUE(first.Listening());
  EXPECT_EQ(AcquireSecond(5000), TResult::OtherRaised);
  EXPECT_EQ(raised, 1);
}

TEST_F(SingleInstanceTest, FirstWithoutWindowSaysSo) {
  TSingleInstance first(folder(), QStringLiteral("inst"));
  first.SetRaiseHandler([] { return false; });
  ASSERT_EQ(first.Acquire(), TResult::First);
  EXPECT_EQ(AcquireSecond(5000), TResult::OtherWithoutWindow);
}

TEST_F(SingleInstanceTest, FirstThatDoesNotAnswerTimesOut) {
  TSingleInstance first(folder(), QStringLiteral("inst"));
  bool asked = false;
  // The assignment both records the call and returns true.
  first.SetRaiseHandler([&] { return asked = true; });
  ASSERT_EQ(first.Acquire(), TResult::First);
  // This thread runs no event loop while the second one waits.
  TSingleInstance second(folder(), QStringLiteral("inst"));
  // No answer within 200 ms gives the same result as a first instance that has no window.
  EXPECT_EQ(second.Acquire(200), TResult::OtherWithoutWindow);
  EXPECT_FALSE(asked);
}

TEST_F(SingleInstanceTest, LockIsFreeAgainAfterTheFirstEnds) {
  {
    // The inner scope destroys this instance, which must give up the lock before the next one
    // tries.
    TSingleInstance first(folder(), QStringLiteral("inst"));
    ASSERT_EQ(first.Acquire(), TResult::First);
  }
  TSingleInstance next(folder(), QStringLiteral("inst"));
  EXPECT_EQ(next.Acquire(), TResult::First);
  EXPECT_TRUE(next.Listening());
}

TEST_F(SingleInstanceTest, LeftoverSocketFileIsReplaced) {
  // The temporary stream is closed at the end of the statement, leaving an ordinary file where the
  // socket has to go.
  std::ofstream(dir.File("inst.sock")) << "left over";
  TSingleInstance first(folder(), QStringLiteral("inst"));
  ASSERT_EQ(first.Acquire(), TResult::First);
  EXPECT_TRUE(first.Listening());
}

TEST_F(SingleInstanceTest, OversizedRequestIsDropped) {
  TSingleInstance first(folder(), QStringLiteral("inst"));
  bool asked = false;
  first.SetRaiseHandler([&] { return asked = true; });
  ASSERT_EQ(first.Acquire(), TResult::First);
  bool dropped = false;
  RunAside([&] {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(dir.File("inst.sock")));
    if (!socket.waitForConnected(2000)) return;
    socket.write(QByteArray(1000, 'r'));
    socket.waitForBytesWritten(2000);
    // Becomes true only if the first instance closes the connection; a failed connect leaves it
    // false, so the test fails then too.
    dropped = socket.waitForDisconnected(3000);
  });
  EXPECT_TRUE(dropped);
  EXPECT_FALSE(asked);
}

// With no folder there is nowhere to find another instance, so the program may start but does not
// listen.
TEST(SingleInstance, NoFolderCountsAsFirst) {
  TSingleInstance instance(QString(), QStringLiteral("inst"));
  EXPECT_EQ(instance.Acquire(), TResult::First);
  EXPECT_FALSE(instance.Listening());
}

}  // namespace
