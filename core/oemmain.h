// The branding system of `recovery`: the process-wide branding settings and
// the binding of the branding library `oem` at start-up, its release at
// shutdown.
#pragma once

#include <string>

#include "core/oeminterfaces.h"
#include "platform/progpath.h"

class TOEMIni;

// The branding settings; nullptr before InitOEMSystem and after DoneOEMSystem.
extern TOEMIni* OEMIni;
// The bound library's object; nullptr while no library is bound.
extern TOEMLibAbstract* OEMLib;

// LoadOemLib's result when the program must end at once: the reason has
// been shown, or the library's after-load hook asked to end.
inline constexpr int kOemLibEndProgram = -1;

// Creates the settings from folder + "oemconfig.ini" and binds the library
// that [main] `oemlibname` names in folder. Returns true when the program
// may go on; false when it must end now (a message has been shown, except
// when the library's after-load hook asked to end).
bool InitOEMSystem(const std::string& folder = ProgramFolder());

// Loads folder + name, binds its exports, lends it OEMIni, checks its version
// and runs its after-load hook. Returns 0 on success, kOemLibEndProgram when
// the program must end, 255 after an exception during the binding (its
// message has been shown), else the system error code of the failed load
// (a name that is empty or not a plain file name is refused). On failure no
// library stays loaded.
int LoadOemLib(const std::string& name, const std::string& folder);

// Unloads the library (a failure is ignored) and frees the settings.
void DoneOEMSystem();
