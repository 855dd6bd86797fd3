// A text listing of the program's visible windows for the system information.
#pragma once

#include <string>

// One line (a blank, the title, CR LF) for every visible top-level window of
// the program that has a non-empty title.
std::string GetVisibleWindowList();
