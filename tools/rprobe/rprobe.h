// The subcommands of rprobe; each takes the arguments after its name and
// returns the process exit code.
#pragma once

#include <string>
#include <vector>

// rprobe scan IMAGE [--sector-size N] [--save DIR]
int RunScanCommand(const std::vector<std::string>& args);
