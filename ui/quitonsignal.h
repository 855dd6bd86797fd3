// Ends the event loop cleanly when the process gets SIGTERM or SIGINT, so
// that the shutdown steps after the loop still run. The signal handler only
// writes a byte to a pipe; a socket notifier reads it in the event loop.
#pragma once

#include <QObject>

class QSocketNotifier;

class TQuitOnSignal : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers for SIGTERM and SIGINT. Only one object may exist.
  TQuitOnSignal();
  // Puts the default handlers back.
  ~TQuitOnSignal() override;

  // A signal has arrived (even when no event loop ran yet to see it).
  bool Requested() const;

 private:
  void Quit();

  QSocketNotifier* notifier_ = nullptr;
};
