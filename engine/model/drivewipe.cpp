// Wiping the selected rows of the file list. The wipe engine replaces this
// entry point; until then a wipe does nothing.
#include "core/debugbox.h"
#include "engine/model/customdrive.h"

void TCustomDrive::WipeTreeItems(ITreeSink&) { DebugOutput("TCustomDrive.WipeTreeItems: wiping is not built", 1); }
