// The `recovery` program: the start-up sequence, the message loop and the
// shutdown (ui/startup.h).
#include <QApplication>
#include <string>
#include <utility>
#include <vector>

#include "core/versionnote.h"
#include "ui/startup.h"

// The file version, from the project version.
RECOVERY_VERSION_NOTE(RECOVERY_VERSION_MAJOR, RECOVERY_VERSION_MINOR, RECOVERY_VERSION_RELEASE, RECOVERY_VERSION_BUILD);

int main(int argc, char** argv) {
  // The parameters as the process got them; QApplication takes its own
  // options out of argv.
  std::vector<std::string> params(argv + (argc > 0 ? 1 : 0), argv + argc);
  QApplication app(argc, argv);
  TStartup startup(app, std::move(params));
  return startup.Execute();
}
