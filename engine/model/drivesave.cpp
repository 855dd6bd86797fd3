// Saving the selected rows of the file list. The saving engine replaces this
// entry point; until then a save does nothing.
#include "core/debugbox.h"
#include "engine/model/customdrive.h"

void TCustomDrive::SaveTreeItems(ITreeSink&) { DebugOutput("TCustomDrive.SaveTreeItems: saving is not built", 1); }
