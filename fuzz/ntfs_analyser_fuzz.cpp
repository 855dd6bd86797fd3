// The NTFS lost-volume analyser over arbitrary sectors: records and index
// blocks with any contents, system-record runs cut anywhere, then the stop,
// which rebuilds and reads drives over the same bytes. The first byte picks
// how much each FILE or INDX sector is handed with (exactly a record, or
// everything to the end of the input, in a copy of exactly that many bytes
// so that reads beyond them are caught) and whether folders are rebuilt.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/model/drivelist.h"
#include "engine/ntfs/ntfsanalyser.h"
#include "tests/support/memorydevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (4u << 20)) return 0;
  const bool wholeRest = (data[0] & 1) != 0;
  const bool rebuildFolders = (data[0] & 2) != 0;
  std::vector<uint8_t> image(data + 1, data + size);
  image.resize((image.size() + 511) / 512 * 512, 0);
  testsupport::MemoryDevice device(image);
  TDriveList drives;
  {
    TNTFSanalyser analyser(drives, TNTFSanalyserOptions{rebuildFolders});
    uint32_t recordSize = 0;
    analyser.AnalyseSecStart(&device, recordSize);
    const size_t sectors = image.size() / 512;
    for (size_t s = 0; s < sectors; ++s) {
      const uint8_t* at = image.data() + s * 512;
      const size_t rest = image.size() - s * 512;
      if (std::memcmp(at, "FILE", 4) != 0 && std::memcmp(at, "INDX", 4) != 0) {
        analyser.AnalyseSec(&device, static_cast<int64_t>(s), static_cast<uint32_t>(rest), at);
        continue;
      }
      const size_t length = wholeRest ? rest : std::min<size_t>(rest, recordSize);
      const std::vector<uint8_t> chunk(at, at + length);
      analyser.AnalyseSec(&device, static_cast<int64_t>(s), static_cast<uint32_t>(length), chunk.data());
    }
    analyser.AnalyseSecStop(nullptr);
  }
  // Reading what the rebuilt drives hold, as the folder tree would.
  for (int i = 0; i < drives.Count(); ++i) {
    TCustomDirectory* root = drives.Items(i)->RootDir.get();
    if (!root) continue;
    if (!root->Children) root->TryReadChildren();
    for (size_t k = 0; k < root->ChildCount(); ++k)
      if (TCustomDirectory* folder = root->Child(k)->AsDirectory(); folder && !folder->Children)
        folder->TryReadChildren();
  }
  return 0;
}
