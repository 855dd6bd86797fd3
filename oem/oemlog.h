// The library's log routines. The library keeps no log of its own: from the
// after-load hook on, its lines go into the program's log object, filtered by
// the library's own level. The routines carry the program's names
// (DebugOutput, DebugOutputTimed, DebugException), so the shared helpers
// linked into the library log through them; the program's own log state is
// not part of the library.
#pragma once

#include <cstdint>
#include <string>

class TDebugBox;

// Makes box (borrowed; nullptr stops logging) the target of the library's
// lines and sets the library's level.
void SetOemLogTarget(TDebugBox* box, int level);
// The current target; nullptr before the after-load hook.
TDebugBox* OemLogTarget();
