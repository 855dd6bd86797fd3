// One running `recovery` per user: a lock file in the user's runtime folder
// says that an instance runs, and that instance listens on a local socket
// beside it, so that a second start can ask it to bring its main window to
// the front.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

class TSingleInstance : public QObject {
  Q_OBJECT

 public:
  enum class TResult {
    First,               // this process holds the lock and listens
    OtherRaised,         // another instance runs and brought its window up
    OtherWithoutWindow,  // another instance runs but showed no window
  };

  // Brings the running instance's window to the front; false when it has
  // none.
  using RaiseHandler = std::function<bool()>;

  // The lock file is folder + "/" + name + ".lock", the socket
  // folder + "/" + name + ".sock".
  TSingleInstance(const QString& folder, const QString& name);
  ~TSingleInstance() override;

  // The user's runtime folder ($XDG_RUNTIME_DIR, else the one Qt makes).
  static QString RuntimeFolder();

  // Takes the lock. When it is free (or left by a process that is gone),
  // starts listening and returns First. Otherwise asks the holder to raise
  // its window, waiting at most timeoutMs for the answer. A lock that cannot
  // be made at all (no runtime folder, an empty folder) counts as First,
  // without a socket.
  TResult Acquire(int timeoutMs = 3000);
  // Replaces what a raise request does (by default: the top-level TMainForm
  // window is shown, raised and activated).
  void SetRaiseHandler(RaiseHandler handler) { raise_ = std::move(handler); }
  bool Listening() const;

 private:
  bool AskRunningInstance(int timeoutMs);
  void Listen();
  void AnswerConnection();

  QString socketPath_;
  QLockFile lock_;
  QLocalServer* server_ = nullptr;
  RaiseHandler raise_;
  bool haveFolder_;
};

// Shows, raises and activates the top-level window of class TMainForm;
// false when there is none.
bool RaiseMainWindow();
