// rprobe lostdrives: the quick or the full lost-drive scan over a whole image,
// as the drive dialog runs it on a device (the full scan with every analyser
// on and the program's signature database). Prints one tab-separated line per
// drive the scan found: start sector, sectors, file system and name; with
// --list each drive's line is followed by its items as rprobe list prints
// them (deleted ones too), each line after a tab; with --save N DEST the
// Root of the Nth drive listed (counting from 1) is saved into DEST by the
// window's own folder save. Read errors are ignored.
//
//   rprobe lostdrives IMAGE --quick|--full [--list] [--sector-size N] [--save N DEST]
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/prompts.h"
#include "core/textconv.h"
#include "engine/detect/devicescan.h"
#include "engine/devices/deviceoptions.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/model/drivelist.h"
#include "engine/model/modelswitches.h"
#include "engine/model/savecontext.h"
#include "engine/model/savedfile.h"
#include "engine/model/saveenvironment.h"
#include "engine/model/saveoptions.h"
#include "engine/rawscan/filesigdatabase.h"
#include "tools/rprobe/autoanswers.h"
#include "tools/rprobe/rprobe.h"

namespace {

struct LostDrivesArgs {
  std::string image;
  bool quick = false;
  bool full = false;
  bool list = false;
  uint16_t sectorSize = 512;
  // The drive whose Root --save saves (from 1; 0 none) and where to.
  int save = 0;
  std::string dest;
};

bool ParseArgs(const std::vector<std::string>& args, LostDrivesArgs& out) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--sector-size" && i + 1 < args.size()) {
      const long n = std::strtol(args[++i].c_str(), nullptr, 10);
      if (!IsAcceptedSectorSize(n)) return false;
      out.sectorSize = static_cast<uint16_t>(n);
    } else if (args[i] == "--quick") {
      out.quick = true;
    } else if (args[i] == "--full") {
      out.full = true;
    } else if (args[i] == "--save" && i + 2 < args.size()) {
      out.save = std::atoi(args[++i].c_str());
      out.dest = args[++i];
      if (out.save < 1 || out.dest.empty()) return false;
    } else if (args[i] == "--list") {
      out.list = true;
    } else if (out.image.empty() && !args[i].starts_with("--")) {
      out.image = args[i];
    } else {
      return false;
    }
  }
  return !out.image.empty() && out.quick != out.full;
}

// Saves the drive's Root into dest as the window saves a selected top
// folder: the destination guard first, then the folder save with its
// questions answered No. The exit code.
int SaveRoot(TCustomDrive& drive, const std::string& dest) {
  if (DriveOnDiskOf(drive, dest)) {
    std::fprintf(stderr, "rprobe: %s: NOTICE: Do NOT save to a drive you wish to recover data from! %s\n", dest.c_str(),
                 Utf16ToUtf8(drive.Device->DestinationOnSourceReason()).c_str());
    return 1;
  }
  TFolderHandle destination(::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (destination.fd() < 0 || !drive.RootDir) {
    std::fprintf(stderr, "rprobe: cannot open %s: %s\n", dest.c_str(), std::strerror(errno));
    return 1;
  }
  TSaveBuffer buffer;
  SaveContext.StatusDialog = nullptr;
  SaveContext.ReplaceAll = false;
  SaveContext.IgnoreWriteErrors = false;
  SaveContext.AutoRename = GetSaveOptions().AutoRenameDuplicates;
  SaveContext.Recursive = true;
  ForEachRecursive = true;
  return drive.SaveDirectory(drive.RootDir.get(), dest) == 1 ? 0 : 1;
}

int Scan(const LostDrivesArgs& a) {
  TImageFileDevice device;
  device.BytesPerSector = a.sectorSize;
  if (!device.OpenImageFile(a.image)) {
    std::fprintf(stderr, "rprobe: cannot open %s\n", a.image.c_str());
    return 1;
  }
  TFileSigDataBase db;
  TDriveList drives;
  TDeviceScanSwitches switches;
  if (a.full && !LoadSignatureDatabase(db)) {
    std::fprintf(stderr, "rprobe: no signature database (filesig.db) next to the program; no raw scan\n");
    switches.FindLostFiles = false;
  }
  const TDeviceScanResult result = RunDeviceScan(device, drives, 0, device.TotalSec - 1, a.quick, switches, &db);
  for (int i = 0; i < drives.Count(); ++i) {
    TCustomDrive& d = *drives.Items(i);
    std::printf("%lld\t%lld\t%s\t%s\n", static_cast<long long>(d.PartOfs), static_cast<long long>(d.PartSectors),
                FieldText(d.GetFileSystemName()).c_str(), FieldText(d.Name).c_str());
    if (a.list) ListDriveItems(d, true, "\t");
  }
  std::fflush(stdout);
  if (result.End != TScanEnd::Completed) return 1;
  if (a.save == 0) return 0;
  if (a.save > drives.Count()) {
    std::fprintf(stderr, "rprobe: the scan found no drive %d\n", a.save);
    return 1;
  }
  return SaveRoot(*drives.Items(a.save - 1), a.dest);
}

}  // namespace

int RunLostDrivesCommand(const std::vector<std::string>& args) {
  LostDrivesArgs a;
  if (!ParseArgs(args, a)) {
    std::fprintf(stderr, "usage: rprobe lostdrives IMAGE --quick|--full [--list] [--sector-size N] [--save N DEST]\n");
    return 2;
  }
  ToolAnswersScope answers(false);
  return Scan(a);
}
