// The FAT lost-volume scan over arbitrary blocks of sectors: the first byte
// picks the options (tree merge on or off, how many drives are kept), the
// rest is the device. Every rebuilt drive's tree is then walked and a little
// of each file read, as browsing and saving would.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/detect/scanloop.h"
#include "engine/fat/fatdirectory.h"
#include "engine/fat/fatfile.h"
#include "engine/fat/fatscananalyser.h"
#include "engine/model/drivelist.h"
#include "engine/model/modelswitches.h"
#include "tests/support/memorydevice.h"

namespace {

void Walk(TCustomDirectory& folder, int depth, int& budget) {
  if (depth > 16 || (!folder.Children && !folder.TryReadChildren())) return;
  for (size_t i = 0; i < folder.ChildCount() && budget > 0; ++i, --budget) {
    TCustomItem* child = folder.Child(i);
    if (auto* file = dynamic_cast<TFATFile*>(child)) {
      auto stream = file->CreateStream(true);
      uint8_t buffer[2048];
      if (stream) stream->Read(buffer, sizeof buffer);
    } else if (TCustomDirectory* sub = child->AsDirectory()) {
      Walk(*sub, depth + 1, budget);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (4u << 20)) return 0;
  std::vector<uint8_t> image(data + 1, data + size);
  image.resize((image.size() + 511) / 512 * 512, 0);
  testsupport::MemoryDevice device(std::move(image));
  TFATLostVolumeOptions options;
  options.RebuildFolderStruc = (data[0] & 1) == 0;
  options.RemoveIfDrvCountGreater = (data[0] & 2) ? 1 : 128;
  options.RemoveRootDirChildrenCountLess = (data[0] >> 2) & 7;
  TDriveList drives;
  TFATScanAnalyser analyser(device, &drives, options);
  RunScanLoop(device, {0, device.TotalSec}, {&analyser});
  analyser.Finish(nullptr);
  DirReadIncludeDeleted = true;
  DirReadOnlyDeleted = false;
  ForEachRecursive = false;
  int budget = 2000;
  for (int i = 0; i < drives.Count(); ++i)
    if (drives.Items(i)->RootDir) Walk(*drives.Items(i)->RootDir, 0, budget);
  return 0;
}
