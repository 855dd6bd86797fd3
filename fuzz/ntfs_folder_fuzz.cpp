// Mounts an NTFS volume image held in memory and walks its folder tree from
// the root through the folders' indexes (index root and INDX blocks, with
// the records of the entries), and reads every file's data through its
// stream, decompressed, and through its read context without
// decompression.
#include <cstdint>
#include <vector>

#include "engine/model/modelswitches.h"
#include "engine/ntfs/ntfsdirectory.h"
#include "engine/ntfs/ntfsdrive.h"
#include "engine/ntfs/ntfsfile.h"
#include "tests/support/memorydevice.h"

namespace {

void ReadFile(TNTFSFile& file) {
  uint8_t buffer[4096];
  auto stream = file.CreateStream(true);
  for (int reads = 0; stream && reads < 8 && stream->Read(buffer, sizeof buffer) > 0; ++reads) {
  }
  if (stream) stream->Seek(file.Size / 2, SeekOrigin::Begin);
  TNTFSReadContext ctx;
  if (!file.OpenCtx(ctx)) return;
  int64_t read = 0;
  for (int reads = 0; reads < 4 && file.CtxRead(ctx, sizeof buffer, false, read, buffer) && read > 0; ++reads) {
  }
}

void Walk(TCustomDirectory& folder, int depth, int& budget) {
  if (depth > 16 || !folder.TryReadChildren()) return;
  for (size_t i = 0; i < folder.ChildCount() && budget > 0; ++i, --budget) {
    TCustomItem* child = folder.Child(i);
    child->GetReportLine();
    if (auto* file = dynamic_cast<TNTFSFile*>(child))
      ReadFile(*file);
    else if (TCustomDirectory* sub = child->AsDirectory())
      Walk(*sub, depth + 1, budget);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 512 || size > (4u << 20)) return 0;
  testsupport::MemoryDevice device(std::vector<uint8_t>(data, data + size));
  TNTFSdrive drive;
  drive.Device = &device;
  drive.SkipBadClusters = 1;
  if (!drive.MountDrive(true, false) || !drive.RootDir) return 0;
  ForEachRecursive = false;
  int budget = 2000;
  Walk(*drive.RootDir, 0, budget);
  return 0;
}
