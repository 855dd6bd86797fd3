// Drives modal dialogs in the GUI tests: once the dialog's exec() shows it,
// the given action runs against it.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

#include <gtest/gtest.h>

namespace testsupport {

// Runs action(dialog) as soon as a modal widget of type W is up (polling
// every 10 ms, giving up after 5 s with a test failure).
template <class W>
void WhenModal(std::function<void(W*)> action) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, action, waited = 0]() mutable {
    if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      action(w);
      return;
    }
    if (++waited > 500) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "no modal dialog appeared";
      if (QWidget* any = QApplication::activeModalWidget()) any->close();
    }
  });
  timer->start();
}

}  // namespace testsupport
