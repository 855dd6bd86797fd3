// Mounts a FAT volume image held in memory, walks its tree with deleted
// entries and reads every file's data through its stream and chain check;
// a small signature database lets the streams of deleted files search for
// a cleared high cluster word.
#include <cstdint>
#include <vector>

#include "core/mainsurface.h"
#include "engine/fat/fatdirectory.h"
#include "engine/fat/fatdrive.h"
#include "engine/fat/fatfile.h"
#include "engine/model/modelswitches.h"
#include "engine/rawscan/filesigdatabase.h"
#include "fuzz/signaturesurface.h"
#include "tests/support/memorydevice.h"

namespace {

void Walk(TCustomDirectory& folder, int depth, int& budget) {
  if (depth > 16 || !folder.TryReadChildren()) return;
  for (size_t i = 0; i < folder.ChildCount() && budget > 0; ++i, --budget) {
    TCustomItem* child = folder.Child(i);
    child->GetReportLine();
    if (auto* file = dynamic_cast<TFATFile*>(child)) {
      file->UpdateCondition();
      auto stream = file->CreateStream(true);
      uint8_t buffer[4096];
      for (int reads = 0; stream && reads < 8 && stream->Read(buffer, sizeof buffer) > 0; ++reads) {
      }
      if (stream) stream->Seek(file->Size / 2, SeekOrigin::Begin);
    } else if (TCustomDirectory* sub = child->AsDirectory()) {
      Walk(*sub, depth + 1, budget);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 512 || size > (4u << 20)) return 0;
  static SignatureSurface surface({"\x89PNG", "PK\x03\x04"});
  MainForm = &surface;
  testsupport::MemoryDevice device(std::vector<uint8_t>(data, data + size));
  TFATdrive drive;
  drive.Device = &device;
  if (!drive.MountDrive(true, false)) return 0;
  DirReadIncludeDeleted = true;
  DirReadOnlyDeleted = false;
  ForEachRecursive = false;
  int budget = 2000;
  Walk(*drive.RootDir, 0, budget);
  return 0;
}
