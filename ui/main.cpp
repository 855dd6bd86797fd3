// The `recovery` program. Until the main window exists, it opens the session
// log, sets up the dialogs the engine uses and shows what the build has so
// far.
#include <QApplication>
#include <QLabel>

#include "core/debugbox.h"
#include "core/msgbox.h"
#include "core/prompts.h"
#include "core/statusdlg.h"
#include "core/versionnote.h"
#include "ui/debugboxwindow.h"
#include "ui/qtmessagebox.h"
#include "ui/qtprompts.h"
#include "ui/statuswindow.h"

// The file version, from the project version.
RECOVERY_VERSION_NOTE(RECOVERY_VERSION_MAJOR, RECOVERY_VERSION_MINOR, RECOVERY_VERSION_RELEASE, RECOVERY_VERSION_BUILD);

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

  TQtMessageBox messageBox;
  MessageBoxSink = &messageBox;
  TQtPrompts prompts;
  PromptSink = &prompts;
  TStatusWindow statusWindow(StatusDialog);

  QLabel label(QStringLiteral("recovery: the main window is not built yet.\n"
                              "This build has the engine's foundation only."));
  label.setMargin(24);
  label.setWindowTitle(QStringLiteral("recovery"));
  label.show();
  int rc = app.exec();
  PromptSink = nullptr;
  MessageBoxSink = nullptr;
  DebugBox = nullptr;
  return rc;
}
