/*
 * Answers saving's questions about the system through one table of functions. SystemEnvironment
 * fills the table with calls to the platform code, and SaveEnvironment hands it out by reference,
 * so a replaced entry holds for the whole process until ResetSaveEnvironment. No answer is stored
 * here: each call asks the system again.
 */
#include "engine/model/saveenvironment.h"

#include "core/execute.h"
#include "core/fileutil.h"
#include "core/textconv.h"
#include "engine/devices/device.h"
#include "engine/model/customdrive.h"
#include "platform/diskspace.h"
#include "platform/disktable.h"
#include "platform/folders.h"
#include "platform/launcher.h"
#include "platform/progpath.h"
#include "platform/volumetable.h"

namespace {

std::vector<TSaveVolume> SystemVolumes() {
  // The volume table is built from the disk table, so the disks are loaded first.
  DiskTable disks;
  disks.Load(SystemRoots());
  VolumeTable volumes;
  volumes.Load(disks);
  std::vector<TSaveVolume> result;
  for (const VolumeEntry& e : volumes.Entries())
    if (!e.mountPoint.empty()) result.push_back({e.mountPoint, e.driveType});
  return result;
}

}  // namespace

bool DriveOnDiskOf(const TCustomDrive& drive, const std::string& folder) {
  // A drive without a device gives false, since there is no device to ask.
  return drive.Device && drive.Device->DestinationOnSource(folder);
}

namespace {

TSaveEnvironment SystemEnvironment() {
  TSaveEnvironment env;
  env.FreeSpace = [](const std::string& folder) {
    const std::string mount = MountPointOf(folder);
    return mount.empty() ? int64_t{0} : GetFreeDiskSpace(mount);
  };
  env.IsNetworkFolder = [](const std::string& folder) { return IsNetworkFileSystem(folder); };
  env.Volumes = SystemVolumes;
  env.OnSourceDisk = [](const TCustomDrive& drive, const std::string& folder) {
    return DriveOnDiskOf(drive, folder);
  };
  env.ProgramFolder = [] { return ProgramFolder(); };
  env.DocumentsFolder = [] { return DocumentsFolder(); };
  env.DesktopFolder = [] { return DesktopFolder(); };
  env.StartProgram = [](const std::string& program, const std::vector<std::string>& args, const std::string& folder) {
    return ExecuteFileArgs(program, args, folder, SW_SHOW);
  };
  env.OpenDocument = [](const std::string& document, const std::string& folder) {
    return OpenWithDesktop(document, folder);
  };
  return env;
}

TSaveEnvironment& Environment() {
  // Built on the first call, so it does not depend on the order in which globals of other sources
  // are initialised.
  static TSaveEnvironment env = SystemEnvironment();
  return env;
}

}  // namespace

TSaveEnvironment& SaveEnvironment() { return Environment(); }

// Assigns into the same object, so references obtained from SaveEnvironment stay valid and see the
// restored functions.
void ResetSaveEnvironment() { Environment() = SystemEnvironment(); }
