// Mounts a FAT volume image held in memory and runs its lost-data search
// over the whole volume: the marking walk from the root (folder and file
// chains, looping or leaving the volume as the input says), the root-region
// sectors, the cluster scan for folder starts and the raw signature scan of
// the clusters nothing claims; once through the first FAT and once with
// consecutive clusters and bad clusters skipped. Then the placeholders in
// "Lost" are read.
#include <cstdint>
#include <vector>

#include "core/mainsurface.h"
#include "core/statusdlg.h"
#include "engine/fat/fatdrive.h"
#include "engine/model/customdirectory.h"
#include "engine/model/lostdataoptions.h"
#include "engine/model/modelswitches.h"
#include "engine/rawscan/filesigdatabase.h"
#include "fuzz/signaturesurface.h"
#include "tests/support/memorydevice.h"

namespace {

void ReadPlaceholders(TCustomDirectory& lost) {
  int budget = 4096;
  for (size_t i = 0; i < lost.ChildCount() && budget > 0; ++i, --budget) {
    TCustomDirectory* folder = lost.Child(i) ? lost.Child(i)->AsDirectory() : nullptr;
    if (folder && folder->TryReadChildren())
      for (size_t j = 0; j < folder->ChildCount(); ++j) folder->Child(j)->GetReportLine();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 512 || size > (4u << 20)) return 0;
  testsupport::MemoryDevice device(std::vector<uint8_t>(data, data + size));
  TFATdrive drive;
  drive.Device = &device;
  if (!drive.MountDrive(true, false)) return 0;
  SignatureSurface surface({"\xFF\xD8\xFF", "\x89PNG", "PK\x03\x04"});
  MainForm = &surface;
  LostDataOptions.FindLostFiles = true;
  AskClusterRange = false;
  TStatusDialog dialog;
  LostDataDialog = &dialog;
  DirReadIncludeDeleted = true;
  DirReadOnlyDeleted = false;
  if (drive.FindLostData()) ReadPlaceholders(*drive.LostDir);
  drive.FATCopy = 0;
  drive.SkipBadClusters = 1;
  if (drive.FindLostData()) ReadPlaceholders(*drive.LostDir);
  LostDataDialog = nullptr;
  MainForm = nullptr;
  return 0;
}
