// A disc image held in memory (2048-byte sectors) behind tables of contents:
// those of an ISO image, or, when the first byte is odd, a track list and a
// full table of contents taken from the input itself. The drive is mounted,
// its tracks and volumes are found and every folder is read and every file
// read through its stream.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/cdfs/cdfsdirectory.h"
#include "engine/cdfs/cdfsdrive.h"
#include "engine/cdfs/cdfsfile.h"
#include "engine/devices/isoimage.h"
#include "tests/support/memorydevice.h"

namespace {

void Walk(TCustomDirectory& folder, int depth, int& budget) {
  if (depth > 300) std::abort();  // the walks stop at kMaxDirDepth
  if (!folder.TryReadChildren()) return;
  for (size_t i = 0; i < folder.ChildCount() && budget > 0; ++i, --budget) {
    TCustomItem* child = folder.Child(i);
    child->GetReportLine();
    const std::u16string name = child->GetName();
    if (name.empty() || name == u"." || name == u"..") std::abort();
    if (auto* file = dynamic_cast<TCDFSFile*>(child)) {
      auto stream = file->CreateStream(true);
      uint8_t buffer[4096];
      for (int reads = 0; stream && reads < 4 && stream->Read(buffer, sizeof buffer) > 0; ++reads) {
      }
      if (stream) stream->Seek(file->Size / 2, SeekOrigin::Begin);
    } else if (TCustomDirectory* sub = child->AsDirectory()) {
      Walk(*sub, depth + 1, budget);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (2u << 20)) return 0;
  const bool ownTables = (data[0] & 1) != 0;
  size_t at = 1;
  uint8_t toc[804] = {}, fullToc[1104] = {};
  if (ownTables) {
    const size_t a = std::min(sizeof toc, size - at);
    std::memcpy(toc, data + at, a);
    at += a;
    const size_t b = std::min(sizeof fullToc, size - at);
    std::memcpy(fullToc, data + at, b);
    at += b;
  }
  std::vector<uint8_t> image(data + at, data + size);
  image.resize((image.size() + 2047) / 2048 * 2048);
  if (image.empty()) return 0;
  testsupport::MemoryDevice device(std::move(image), 2048);
  if (ownTables) {
    std::memcpy(device.TOC, toc, sizeof toc);
    std::memcpy(device.FullTOC, fullToc, sizeof fullToc);
  } else {
    FillSingleTrackToc(device, static_cast<uint32_t>(device.TotalSec));
  }
  TCDFSDrive drive;
  drive.Device = &device;
  if (!drive.MountDrive(true, true)) return 0;
  drive.GetFileSystemName();
  drive.BuildTrackFolders();
  drive.BuildTrackFolders();
  int budget = 5000;
  Walk(*drive.RootDir, 0, budget);
  return 0;
}
