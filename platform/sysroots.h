// Where the block-device layer looks for the system's device nodes, sysfs and
// the mount table. The defaults are the real system; tests point them at a
// fake tree whose "devices" are image files.
#pragma once

#include <string>

struct SystemRoots {
  std::string dev = "/dev";                          // device nodes: <dev>/sda, <dev>/sr0, <dev>/fd0
  std::string sys = "/sys";                          // sysfs: <sys>/block/<name>/...
  std::string mountInfo = "/proc/self/mountinfo";    // the mount table
  std::string proc = "/proc";                        // processes: <proc>/<pid>/fd, <proc>/<pid>/cmdline
};
