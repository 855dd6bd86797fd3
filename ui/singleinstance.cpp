/*
 * Decides whether this process is the first to run, and lets a later start bring the first one's
 * window up. Acquire tries the lock: the holder opens a local server in Listen, while a start that
 * finds it taken goes to AskRunningInstance. The talk is one line each way, "raise" answered by
 * "raised" or "nowindow". The asking side blocks on its socket, but the holder answers from
 * AnswerConnection and so only while its events are processed.
 */
#include "ui/singleinstance.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QWidget>

namespace {

const QByteArray kRaiseRequest = "raise\n";
const QByteArray kRaisedAnswer = "raised\n";
const QByteArray kNoWindowAnswer = "nowindow\n";
// A request longer than this is not ours.
constexpr qint64 kMaxRequestSize = 64;

}  // namespace

bool RaiseMainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->inherits("TMainForm")) continue;
    // Clears just the minimized bit, so a maximized window comes back maximized.
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
    w->raise();
    w->activateWindow();
    return true;
  }
  return false;
}

TSingleInstance::TSingleInstance(const QString& folder, const QString& name)
    : socketPath_(folder + QLatin1Char('/') + name + QStringLiteral(".sock")),
      lock_(folder + QLatin1Char('/') + name + QStringLiteral(".lock")),
      raise_(RaiseMainWindow),
      haveFolder_(!folder.isEmpty()) {
  // A lock is stale only when its process is gone, never by its age.
  lock_.setStaleLockTime(0);
}

TSingleInstance::~TSingleInstance() {
  if (server_) server_->close();
}

QString TSingleInstance::RuntimeFolder() { return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation); }

bool TSingleInstance::Listening() const { return server_ && server_->isListening(); }

TSingleInstance::TResult TSingleInstance::Acquire(int timeoutMs) {
  if (!haveFolder_) return TResult::First;
  if (lock_.tryLock(0)) {
    Listen();
    return TResult::First;
  }
  // Only a lock held by someone else means another instance. Other errors, such as a folder that
  // cannot be written, let the program start without a socket.
  if (lock_.error() != QLockFile::LockFailedError) return TResult::First;
  return AskRunningInstance(timeoutMs) ? TResult::OtherRaised : TResult::OtherWithoutWindow;
}

bool TSingleInstance::AskRunningInstance(int timeoutMs) {
  // One deadline covers all the waits: if connecting takes 1000 of 3000 ms, 2000 ms are left for
  // writing and reading together.
  QDeadlineTimer deadline(timeoutMs);
  QLocalSocket socket;
  socket.connectToServer(socketPath_);
  if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) return false;
  socket.write(kRaiseRequest);
  if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) return false;
  QByteArray answer;
  while (!answer.endsWith('\n') && answer.size() < kMaxRequestSize) {
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
      return false;
    answer += socket.read(kMaxRequestSize - answer.size());
  }
  return answer == kRaisedAnswer;
}

void TSingleInstance::Listen() {
  // The lock is ours, so a socket file left there belongs to a run that
  // ended without removing it.
  QLocalServer::removeServer(socketPath_);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &TSingleInstance::AnswerConnection);
  if (!server_->listen(socketPath_)) {
    // Without a server the process still holds the lock and counts as First; Listening then
    // returns false.
    delete server_;
    server_ = nullptr;
  }
}

void TSingleInstance::AnswerConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
      // Peeking leaves an incomplete request in the socket until its newline arrives. The extra
      // byte tells a request of exactly 64 bytes from a longer one, which is cut off.
      const QByteArray request = socket->peek(kMaxRequestSize + 1);
      const qsizetype newline = request.indexOf('\n');
      if (newline < 0) {
        if (request.size() > kMaxRequestSize) socket->abort();
        return;
      }
      socket->readAll();
      const bool raise = request.left(newline + 1) == kRaiseRequest;
      socket->write(raise && raise_ && raise_() ? kRaisedAnswer : kNoWindowAnswer);
      socket->disconnectFromServer();
    });
  }
}
