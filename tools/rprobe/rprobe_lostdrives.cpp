// rprobe lostdrives: the quick or the full lost-drive scan over a whole image,
// as the drive dialog runs it on a device (the full scan with every analyser
// on and the program's signature database). Prints one tab-separated line per
// drive the scan found: start sector, sectors, file system and name; with
// --list each drive's line is followed by its items as rprobe list prints
// them (deleted ones too), each line after a tab. Read errors are ignored.
//
//   rprobe lostdrives IMAGE --quick|--full [--list] [--sector-size N]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/prompts.h"
#include "engine/detect/devicescan.h"
#include "engine/devices/deviceoptions.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/model/drivelist.h"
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
  return result.End == TScanEnd::Completed ? 0 : 1;
}

}  // namespace

int RunLostDrivesCommand(const std::vector<std::string>& args) {
  LostDrivesArgs a;
  if (!ParseArgs(args, a)) {
    std::fprintf(stderr, "usage: rprobe lostdrives IMAGE --quick|--full [--list] [--sector-size N]\n");
    return 2;
  }
  ToolAnswersScope answers(false);
  return Scan(a);
}
