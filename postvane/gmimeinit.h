// One-time set-up of the GMime library that the MIME parser and the charset
// tables rely on.
#pragma once

// Initialises GMime the first time it is called in the process; later and
// concurrent calls wait for that first call and then return. GMime keeps its
// tables for the life of the process.
void EnsureGMimeInitialized();
