// Drives modal dialogs in the GUI tests: once the dialog's exec() shows it,
// the given action runs against it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <type_traits>

namespace testsupport {

// Runs action(dialog) as soon as a modal widget of type W is up (polling
// every 10 ms, giving up after 60 s with a test failure). A file dialog's
// accept() does nothing while its file model is still loading, which happens
// on a busy machine: a file dialog still up a second after the action gets
// the action again, and from the third time on is closed as accepted.
template <class W>
void WhenModal(std::function<void(W*)> action) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer,
                   [timer, action, waited = 0, acted = 0, since = 0, last = QPointer<W>()]() mutable {
                     auto stop = [timer] {
                       timer->stop();
                       timer->deleteLater();
                     };
                     auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
                     if (acted > 0) {
                       // Done once the dialog acted on is gone or no longer the
                       // modal one.
                       if (!last || w != last.data() || acted >= 5) return stop();
                       if (++since <= 100) return;
                       ++acted;
                       since = 0;
                       action(w);
                       // Still up after its action again: the dialog is closed
                       // with what it holds, so the test goes on and judges it.
                       if (acted >= 3 && last && last->isVisible()) static_cast<QDialog*>(w)->done(QDialog::Accepted);
                       return;
                     }
                     if (w) {
                       acted = 1;
                       last = w;
                       if (!std::is_base_of_v<QFileDialog, W>) stop();
                       action(w);
                       return;
                     }
                     if (++waited > 6000) {
                       stop();
                       ADD_FAILURE() << "no modal dialog appeared";
                       if (QWidget* any = QApplication::activeModalWidget()) any->close();
                     }
                   });
  timer->start();
}

// Chooses path (absolute, or a name in the shown folder) in a file dialog as a user who types it into the
// name box: selectFile moves to its folder but leaves the name box alone
// while the box has the focus, which it may get any time after the dialog
// shows, and the dialog then answers with its folder. The typed name is what
// the dialog answers with, whether or not its file list has loaded.
inline void TypeFileName(QFileDialog* dialog, const std::string& path) {
  const QString name = QString::fromStdString(path);
  dialog->selectFile(name);
  if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(name);
}

}  // namespace testsupport
