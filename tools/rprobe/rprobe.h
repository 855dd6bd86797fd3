// The subcommands of rprobe; each takes the arguments after its name and
// returns the process exit code.
#pragma once

#include <string>
#include <vector>

// rprobe scan IMAGE [--sector-size N] [--save DIR] [--mpeg-audio] [--mpeg-video]
int RunScanCommand(const std::vector<std::string>& args);

// rprobe list IMAGE ... and rprobe save IMAGE DEST ...: argv as the program
// got it (argv[1] is the subcommand).
int RunVolumeCommand(int argc, char** argv);
