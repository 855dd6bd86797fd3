// postvane: reads the mail stores of six mail clients and shows, saves and
// prints their messages.
#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <string>
#include <vector>

#include "postvane/gui/startup.h"
#include "postvane/programinfo.h"

int main(int argc, char** argv) {
  // The arguments as given: QApplication takes away the ones it knows.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  QApplication app(argc, argv);
  // A closing dialog must not end the program; the windows end it.
  QApplication::setQuitOnLastWindowClosed(false);
  try {
    PostvaneProgram program;
    if (!program.Start(args)) return 0;
    return QApplication::exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QString::fromUtf8(kProgramTitle), QString::fromUtf8(e.what()));
  } catch (...) {
    QMessageBox::critical(nullptr, QString::fromUtf8(kProgramTitle), QString());
  }
  return 1;
}
