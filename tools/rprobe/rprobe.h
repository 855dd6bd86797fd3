// The subcommands of rprobe; each takes the arguments after its name and
// returns the process exit code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/mainsurface.h"

class TCustomDirectory;
class TCustomDrive;
class TDevice;
class TFileSigDataBase;

// The main window as the engine sees it while rprobe runs: it holds the
// signature database and has no windows.
class ToolSurface : public TMainFormSurface {
 public:
  void ProcessMessages() override {}
  int MapIconIndex(int index) override { return index; }
  void SetEnabled(bool) override {}
  bool Enabled() const override { return true; }
};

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

// rprobe lost IMAGE [--offset SECTOR] [--sector-size N]
int RunLostCommand(const std::vector<std::string>& args);

// Mounts the FAT or NTFS volume at offset (the kind its boot sector names,
// FAT when it names none) on device, or the CD drive of a disc image,
// silently; nullptr (with a message)
// when it cannot be mounted.
std::unique_ptr<TCustomDrive> MountImageVolume(TDevice& device, int64_t offset);

// Prints one tab-separated line per item below folder (path from prefix,
// kind, size, deleted, lost, condition, number, modification time), each
// line after linePrefix, reading folders as needed; with wanted, only the
// items under that path. A folder that cannot be read is told on standard
// error; returns how many could not be read. listed, when given, receives
// the number of lines printed.
int PrintFolderItems(TCustomDirectory& folder, const std::string& prefix, const char* linePrefix = "",
                      const std::string& wanted = "", size_t* listed = nullptr);

// Tells on standard error that the folder at path (empty: the top folder)
// could not be read, or (inPart) only a part of it.
void TellUnreadableFolder(const std::string& path, bool inPart);

// rprobe session save IMAGE FILE [--deleted] [--offset SECTOR] [--sector-size N]
// and rprobe session load FILE
int RunSessionCommand(const std::vector<std::string>& args);

// rprobe lostdrives IMAGE --quick|--full [--list] [--sector-size N] [--save N DEST]
int RunLostDrivesCommand(const std::vector<std::string>& args);

// Prints one tab-separated line per item of the drive, as rprobe list does,
// each after prefix; deleted items too when deleted is set. The exit code.
int ListDriveItems(TCustomDrive& drive, bool deleted, const char* prefix);

// The text with tabs and line breaks made blanks, for one field of a line.
std::string FieldText(const std::u16string& text);
