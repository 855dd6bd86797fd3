// How a window ends the program.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>

// Ends the message loop: at once when it runs, or as soon as it starts.
// QCoreApplication::quit does nothing while no loop runs (a window closed
// while a store was still being read before the loop started), which left the
// program running after its window had closed.
inline void QuitWhenRunning() {
  QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}
