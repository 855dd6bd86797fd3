// The update command of the branding library: [libspecific] `updateurl`,
// opened as an address or started as a program.
#pragma once

#include <cstdint>

#include "core/oeminterfaces.h"

// Runs the update command read from ini. An address (a text holding "HTTP"
// in any case) goes unchanged to the desktop opener; any other text is split
// into program and arguments (blanks outside double quotes) and the
// placeholders are replaced inside each part. With [libspecific]
// `runUpdateURLAsHiddenProcess` the process runs hidden and is waited for.
// Returns the launcher's result (above 32 when it started), 33 after the
// hidden process ran, 0 on failure (logged).
int32_t RunUpdateCommand(TOEMIniabstract& ini);
