// The subcommands of rprobe; each takes the arguments after its name and
// returns the process exit code.
#pragma once

#include <string>
#include <vector>

class TFileSigDataBase;

// rprobe scan IMAGE [--sector-size N] [--save DIR] [--mpeg-audio] [--mpeg-video]
int RunScanCommand(const std::vector<std::string>& args);

// rprobe drives IMAGE [--sector-size N]
int RunDrivesCommand(const std::vector<std::string>& args);

// rprobe list IMAGE ... and rprobe save IMAGE DEST ...: argv as the program
// got it (argv[1] is the subcommand).
int RunVolumeCommand(int argc, char** argv);

// Loads the program's signature database: from the program folder, or from
// the application folder next to the tools' folder of a build. False when
// neither holds one with signatures.
bool LoadSignatureDatabase(TFileSigDataBase& db);
