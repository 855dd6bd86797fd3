// rprobe lost: mounts the volume of an image and runs its lost-data search
// as the program's "Find lost data" command does from the wizard (the whole
// volume, no range prompt), with the raw signature scan when the program's
// signature database is found and the found folders put together. Prints
// the "Lost" and "Other Lost" folders as rprobe list prints a volume.
//
//   rprobe lost IMAGE [--offset SECTOR] [--sector-size N]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/msgbox.h"
#include "core/prompts.h"
#include "core/statusdlg.h"
#include "core/textconv.h"
#include "engine/devices/deviceoptions.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/model/customdrive.h"
#include "engine/model/lostdatasearch.h"
#include "engine/model/lostdataoptions.h"
#include "engine/model/modelswitches.h"
#include "engine/rawscan/filesigdatabase.h"
#include "tools/rprobe/autoanswers.h"
#include "tools/rprobe/rprobe.h"

namespace {

struct LostArgs {
  std::string image;
  int64_t offset = 0;
  uint16_t sectorSize = 512;
};

bool ParseArgs(const std::vector<std::string>& args, LostArgs& out) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--offset" && i + 1 < args.size()) {
      out.offset = std::strtoll(args[++i].c_str(), nullptr, 10);
    } else if (args[i] == "--sector-size" && i + 1 < args.size()) {
      const long n = std::strtol(args[++i].c_str(), nullptr, 10);
      if (!IsAcceptedSectorSize(n)) return false;
      out.sectorSize = static_cast<uint16_t>(n);
    } else if (out.image.empty() && !args[i].starts_with("--")) {
      out.image = args[i];
    } else {
      return false;
    }
  }
  return !out.image.empty() && out.offset >= 0;
}

int RunOnImage(const LostArgs& a) {
  TImageFileDevice device;
  device.BytesPerSector = a.sectorSize;
  if (!device.OpenImageFile(a.image)) {
    std::fprintf(stderr, "rprobe: cannot open %s\n", a.image.c_str());
    return 1;
  }
  std::unique_ptr<TCustomDrive> drive = MountImageVolume(device, a.offset);
  if (!drive) return 1;
  TFileSigDataBase db;
  ToolSurface surface;
  const bool haveDatabase = LoadSignatureDatabase(db);
  if (haveDatabase) surface.FileSigDB = &db;
  MainForm = &surface;
  LostDataOptions.FindLostFiles = haveDatabase;
  TStatusDialog dialog;
  AskClusterRange = false;
  LostDataDialog = &dialog;
  const bool ran = RunLostDataSearch(*drive);
  LostDataDialog = nullptr;
  int result = 1;
  if (ran) {
    DirReadIncludeDeleted = false;
    DirReadOnlyDeleted = false;
    ForEachRecursive = false;
    for (TCustomDirectory* top : {drive->LostDir.get(), drive->OtherLostDir.get()})
      if (top) PrintFolderItems(*top, Utf16ToUtf8(top->GetName()) + "/");
    result = 0;
  } else {
    std::fprintf(stderr, "rprobe: the lost-data search did not run\n");
  }
  drive.reset();
  MainForm = nullptr;
  return result;
}

}  // namespace

int RunLostCommand(const std::vector<std::string>& args) {
  LostArgs a;
  if (!ParseArgs(args, a)) {
    std::fprintf(stderr, "usage: rprobe lost IMAGE [--offset SECTOR] [--sector-size N]\n");
    return 2;
  }
  ToolAnswersScope answers(false);
  return RunOnImage(a);
}
