// The subcommands of rprobe; each takes the arguments after its name and
// returns the process exit code.
#pragma once

#include <string>
#include <vector>

class TCustomDrive;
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

// rprobe lostdrives IMAGE --quick|--full [--list] [--sector-size N]
int RunLostDrivesCommand(const std::vector<std::string>& args);

// Prints one tab-separated line per item of the drive, as rprobe list does,
// each after prefix; deleted items too when deleted is set. The exit code.
int ListDriveItems(TCustomDrive& drive, bool deleted, const char* prefix);

// The text with tabs and line breaks made blanks, for one field of a line.
std::string FieldText(const std::u16string& text);
