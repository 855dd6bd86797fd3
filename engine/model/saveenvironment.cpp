#include "engine/model/saveenvironment.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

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
  DiskTable disks;
  disks.Load(SystemRoots());
  VolumeTable volumes;
  volumes.Load(disks);
  std::vector<TSaveVolume> result;
  for (const VolumeEntry& e : volumes.Entries())
    if (!e.mountPoint.empty()) result.push_back({e.mountPoint, e.driveType});
  return result;
}

std::string KernelNameOfNode(const std::string& node) {
  std::string resolved = node;
  if (char* real = ::realpath(node.c_str(), nullptr)) {
    resolved = real;
    std::free(real);
  }
  const size_t slash = resolved.find_last_of('/');
  return slash == std::string::npos ? resolved : resolved.substr(slash + 1);
}

// A device named by a path is an image file or a device node; otherwise its
// number says which disk or volume it is.
GuardSource SystemSourceOf(const TCustomDrive& drive) {
  GuardSource source;
  if (!drive.Device) return source;
  const TDevice& device = *drive.Device;
  const std::string name = Utf16ToUtf8(device.Name);
  struct stat st;
  if (!name.empty() && name[0] == '/' && ::stat(name.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) source.imageFile = name;
    else if (S_ISBLK(st.st_mode)) source.blockDevice = KernelNameOfNode(name);
    if (!source.imageFile.empty() || !source.blockDevice.empty()) return source;
  }
  DiskTable disks;
  disks.Load(SystemRoots());
  BlockDeviceEntry entry;
  if (disks.FindDisk(device.Number, entry)) {
    source.blockDevice = entry.name;
  } else if (device.Number >= 1 && device.Number <= 26) {
    VolumeTable volumes;
    volumes.Load(disks);
    if (const VolumeEntry* volume = volumes.Find(device.Number)) source.blockDevice = volume->device.name;
  }
  return source;
}

TSaveEnvironment SystemEnvironment() {
  TSaveEnvironment env;
  env.FreeSpace = [](const std::string& folder) {
    const std::string mount = MountPointOf(folder);
    return mount.empty() ? int64_t{0} : GetFreeDiskSpace(mount);
  };
  env.IsNetworkFolder = [](const std::string& folder) { return IsNetworkFileSystem(folder); };
  env.Volumes = SystemVolumes;
  env.SourceOf = SystemSourceOf;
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
  static TSaveEnvironment env = SystemEnvironment();
  return env;
}

}  // namespace

TSaveEnvironment& SaveEnvironment() { return Environment(); }

void ResetSaveEnvironment() { Environment() = SystemEnvironment(); }
