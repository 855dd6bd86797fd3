// The `recovery` program. Until the main window exists, it opens the session
// log and shows what the build has so far.
#include <QApplication>
#include <QLabel>

#include "core/debugbox.h"
#include "ui/debugboxwindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The window outlives the log, which may still write to it when it closes
  // its file.
  TDebugBoxWindow logWindow;
  TDebugBox log;
  log.SetWindow(&logWindow);
  DebugBox = &log;
  DebugLevel = 3;
  log.CreateDebugFile("zqv_session_log.txt");
  DebugOutputTimed("Recovery: Debug file created", 1);
  QLabel label(QStringLiteral("recovery: the main window is not built yet.\n"
                              "This build has the engine's foundation only."));
  label.setMargin(24);
  label.setWindowTitle(QStringLiteral("recovery"));
  label.show();
  int rc = app.exec();
  DebugBox = nullptr;
  return rc;
}
