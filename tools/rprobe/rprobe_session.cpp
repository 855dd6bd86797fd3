// rprobe session: writes the session of one volume of an image, with its
// whole tree read, and reads a session file back, printing every drive and
// its items as rprobe list does.
//
//   rprobe session save IMAGE FILE [--deleted] [--offset SECTOR] [--sector-size N]
//   rprobe session load FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/mainsurface.h"
#include "core/prompts.h"
#include "core/textconv.h"
#include "engine/devices/devicelist.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/fat/fatfile.h"
#include "engine/model/drivelist.h"
#include "engine/model/modelswitches.h"
#include "engine/model/sessionfile.h"
#include "engine/ntfs/ntfsdeleted.h"
#include "engine/ntfs/ntfsdrive.h"
#include "tools/rprobe/autoanswers.h"
#include "tools/rprobe/rprobe.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: rprobe session save IMAGE FILE [--deleted] [--offset SECTOR] [--sector-size N]\n"
               "       rprobe session load FILE\n");
  return 2;
}

// The fixed English names of the top folders, for the paths of the listing.
const char* TopFolderPrefix(int index) {
  switch (index) {
    case tfDeleted: return "Deleted/";
    case tfLost: return "Lost/";
    case tfOtherLost: return "Other Lost/";
    case tfSearched: return "Searched/";
    default: return "";
  }
}

// Reads every folder below folder that is not read yet, down to
// kMaxDirDepth, so that the session holds the whole tree; path is the
// folder's path (with its "/", empty for a top folder). Tells each folder
// that could not be read, or only in part, and returns how many there were.
// FAT files are rated as the listing rates them, so that the session keeps
// the condition that a session without its image can no longer check.
int ReadWholeTree(TCustomDirectory& folder, const std::string& path, int depth) {
  if (depth > kMaxDirDepth) return 0;
  if (!folder.Children) folder.TryReadChildren();
  int unreadable = 0;
  if (!folder.ChildrenReadWhole()) {
    TellUnreadableFolder(path, folder.Children != nullptr);
    ++unreadable;
  }
  for (size_t i = 0; i < folder.ChildCount(); ++i) {
    TCustomItem* child = folder.Child(i);
    if (auto* file = dynamic_cast<TFATFile*>(child); file && file->Condition == icUnknown) file->UpdateCondition();
    if (TCustomDirectory* sub = child->AsDirectory())
      unreadable += ReadWholeTree(*sub, path + Utf16ToUtf8(sub->GetName()) + "/", depth + 1);
  }
  return unreadable;
}

int Save(const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  bool deleted = false;
  int64_t offset = 0;
  uint16_t sectorSize = 512;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--deleted") {
      deleted = true;
    } else if ((a == "--offset" || a == "--sector-size") && i + 1 < args.size()) {
      const std::string& v = args[++i];
      if (a == "--offset") {
        offset = std::strtoll(v.c_str(), nullptr, 10);
      } else {
        sectorSize = static_cast<uint16_t>(std::strtoul(v.c_str(), nullptr, 10));
        if (!IsAcceptedSectorSize(sectorSize)) return Usage();
      }
    } else if (a.rfind("--", 0) == 0) {
      return Usage();
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) return Usage();
  ToolAnswersScope answers(false);
  TDeviceList devices;
  auto image = std::make_unique<TImageFileDevice>();
  image->BytesPerSector = sectorSize;
  // The session names its image by the absolute path, as the window's file
  // dialog does, so that it reopens it from any folder.
  std::error_code pathError;
  const std::filesystem::path absolute = std::filesystem::absolute(positional[0], pathError);
  if (!image->OpenImageFile(pathError ? positional[0] : absolute.lexically_normal().string())) {
    std::fprintf(stderr, "rprobe: cannot open %s\n", positional[0].c_str());
    return 1;
  }
  TDevice* device = image.get();
  devices.Add(std::move(image));
  std::unique_ptr<TCustomDrive> drive = MountImageVolume(*device, offset);
  if (!drive) return 1;
  DirReadIncludeDeleted = deleted;
  DirReadOnlyDeleted = false;
  ForEachRecursive = false;
  if (TNTFSdrive* ntfs = AsNTFSDrive(drive.get()); ntfs && deleted) FindDeleted(*ntfs, nullptr);
  int unreadable = 0;
  for (int i = tfRoot; i <= tfSearched; ++i)
    if (TCustomDirectory* top = drive->TopDir(i); top && (i == tfRoot || top->Children))
      unreadable += ReadWholeTree(*top, TopFolderPrefix(i), 0);
  TDriveList drives;
  drives.Add(std::move(drive));
  if (const std::u16string refusal = SessionDestinationRefusal(drives, positional[1]); !refusal.empty()) {
    std::fprintf(stderr, "rprobe: %s: %s\n", positional[1].c_str(), FieldText(refusal).c_str());
    return 1;
  }
  const int error = SaveSessionFile(drives, positional[1], false);
  if (error) {
    std::fprintf(stderr, "rprobe: cannot write %s: %s\n", positional[1].c_str(), std::strerror(error));
    return 1;
  }
  // The session holds what could be read; a folder left out is a failure.
  return unreadable > 0 ? 1 : 0;
}

int Load(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage();
  ToolAnswersScope answers(false);
  ToolSurface surface;
  TDeviceList devices;
  TDriveList drives;
  surface.DeviceList = &devices;
  surface.DriveList = &drives;
  MainForm = &surface;
  bool opened = false;
  const bool ok = LoadSessionFile(drives, args[0], &devices, false, &opened);
  if (!opened) {
    MainForm = nullptr;
    std::fprintf(stderr, "rprobe: cannot open %s\n", args[0].c_str());
    return 1;
  }
  DirReadIncludeDeleted = false;
  DirReadOnlyDeleted = false;
  ForEachRecursive = false;
  for (int d = 0; d < drives.Count(); ++d) {
    TCustomDrive& drive = *drives.Items(d);
    std::printf("drive\t%d\t%s\t%s\t%#x\n", d, FieldText(drive.GetName()).c_str(),
                SessionDriveClassName(drive).c_str(), drive.Flags);
    std::fflush(stdout);
    for (int i = tfRoot; i <= tfSearched; ++i) {
      TCustomDirectory* top = drive.TopDir(i);
      // Only the root is read from the drive; the other top folders show
      // what the session holds.
      if (top && (i == tfRoot || top->Children)) PrintFolderItems(*top, TopFolderPrefix(i));
    }
  }
  MainForm = nullptr;
  return ok ? 0 : 1;
}

}  // namespace

int RunSessionCommand(const std::vector<std::string>& args) {
  if (args.empty()) return Usage();
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "save") return Save(rest);
  if (args[0] == "load") return Load(rest);
  return Usage();
}
