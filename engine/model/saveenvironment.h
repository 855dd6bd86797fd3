// What saving asks of the system: free space, network folders, the volumes
// that can take saved files, the destination guard's view of the drive being
// recovered, the special folders and the starting of programs and documents.
// Each is a replaceable function, so tests can give their own answers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TCustomDrive;

// A mounted volume that may take saved files, in drive-letter order.
struct TSaveVolume {
  std::string mountPoint;
  uint32_t deviceType = 0;  // TDeviceType value
};

struct TSaveEnvironment {
  // Free bytes of the file system that holds the folder; 0 when unknown.
  std::function<int64_t(const std::string& folder)> FreeSpace;
  // True when the folder lies on a network file system.
  std::function<bool(const std::string& folder)> IsNetworkFolder;
  // The mounted volumes.
  std::function<std::vector<TSaveVolume>()> Volumes;
  // The destination guard: true when a file written into folder would land
  // on what the drive reads (its device's disk, or its image file and the
  // mounts of that image).
  std::function<bool(const TCustomDrive& drive, const std::string& folder)> OnSourceDisk;
  // The program folder (ending in "/"), documents and desktop folders.
  std::function<std::string()> ProgramFolder;
  std::function<std::string()> DocumentsFolder;
  std::function<std::string()> DesktopFolder;
  // Starts a program with an argument list in folder; returns a result
  // above 32 on success (see ExecuteFileArgs).
  std::function<int(const std::string& program, const std::vector<std::string>& args, const std::string& folder)>
      StartProgram;
  // Opens a document with the desktop's handler; returns 0 or an errno value.
  std::function<int(const std::string& document, const std::string& folder)> OpenDocument;
};

// The environment saving uses; starts with the real system's functions.
TSaveEnvironment& SaveEnvironment();
// Puts the real system's functions back.
void ResetSaveEnvironment();

// The guard that OnSourceDisk starts with: the device's own refusal
// (TDevice::DestinationOnSource).
bool DriveOnDiskOf(const TCustomDrive& drive, const std::string& folder);
