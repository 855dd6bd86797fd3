// Mounts an NTFS volume image held in memory and runs its lost-data search
// over the whole volume: the cluster scan for records outside the MFT (whose
// names, parents, attribute lists and runs are whatever the input holds),
// once with the cluster bitmap and once without it (every run of every live
// record marked), then the reading of the found folders and the merge.
#include <cstdint>
#include <vector>

#include "core/statusdlg.h"
#include "engine/model/lostdataoptions.h"
#include "engine/model/modelswitches.h"
#include "engine/ntfs/ntfsdrive.h"
#include "tests/support/memorydevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 512 || size > (4u << 20)) return 0;
  testsupport::MemoryDevice device(std::vector<uint8_t>(data, data + size));
  TNTFSdrive drive;
  drive.Device = &device;
  if (!drive.MountDrive(true, false)) return 0;
  LostDataOptions.FindLostFiles = false;
  LostDataOptions.RebuildFolderStruc = true;
  AskClusterRange = false;
  TStatusDialog dialog;
  LostDataDialog = &dialog;
  drive.FindLostData();
  drive.ClusBitmap.clear();
  drive.FindLostData();
  LostDataDialog = nullptr;
  return 0;
}
