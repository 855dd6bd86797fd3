#include "ui/quitonsignal.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace {

int pipeFds[2] = {-1, -1};
volatile std::sig_atomic_t requested = 0;
constexpr int kSignals[] = {SIGTERM, SIGINT};

void OnSignal(int) {
  requested = 1;
  const int saved = errno;
  const char byte = 1;
  // Nothing can be done about a full pipe: a byte is waiting already.
  [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &byte, 1);
  errno = saved;
}

}  // namespace

TQuitOnSignal::TQuitOnSignal() {
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TQuitOnSignal::Quit);
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : kSignals) sigaction(s, &action, nullptr);
}

TQuitOnSignal::~TQuitOnSignal() {
  for (int s : kSignals) std::signal(s, SIG_DFL);
  delete notifier_;
  for (int& fd : pipeFds) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

bool TQuitOnSignal::Requested() const { return requested != 0; }

void TQuitOnSignal::Quit() {
  char buffer[16];
  while (::read(pipeFds[0], buffer, sizeof buffer) > 0) {
  }
  // exit, not quit: the main window's close query must not stop a
  // termination request.
  QCoreApplication::exit(0);
}
