// How many processors this process may run on.
#pragma once

// The processors of the process's affinity mask (a taskset or a container
// may allow fewer than the machine has); at least 1.
unsigned UsableProcessors();
