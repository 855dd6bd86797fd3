// The `recovery` program. Until the main window exists, it opens the session
// log and shows what the build has so far.
#include <QApplication>
#include <QLabel>

#include "core/debugbox.h"
#include "core/versionnote.h"

// The file version, from the project version.
RECOVERY_VERSION_NOTE(RECOVERY_VERSION_MAJOR, RECOVERY_VERSION_MINOR, RECOVERY_VERSION_RELEASE, RECOVERY_VERSION_BUILD);

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TDebugBox log;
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
