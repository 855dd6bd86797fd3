// Drives modal dialogs in the GUI tests: once the dialog's exec() shows it,
// the given action runs against it.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace testsupport {

// Runs action(dialog) as soon as a modal widget of type W is up (polling
// every 10 ms, giving up after 5 s with a test failure).
template <class W>
void WhenModal(std::function<void(W*)> action) {
  auto timer = std::make_shared<QTimer>();
  auto waited = std::make_shared<int>(0);
  timer->setInterval(10);
  QObject::connect(timer.get(), &QTimer::timeout, [timer, waited, action] {
    if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
      timer->stop();
      action(w);
      return;
    }
    if (++*waited > 500) {
      timer->stop();
      ADD_FAILURE() << "no modal dialog appeared";
      if (QWidget* any = QApplication::activeModalWidget()) any->close();
    }
  });
  timer->start();
}

}  // namespace testsupport
