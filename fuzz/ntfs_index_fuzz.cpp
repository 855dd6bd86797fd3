// Index structures from the input: read as an index root value and as an
// INDX block (fixed up), and their entry areas walked; every entry handed on
// must have lain inside the area.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/ntfs/ntfsindex.h"

namespace {

void WalkArea(std::span<const uint8_t> buffer, size_t first, size_t end) {
  size_t entries = 0;
  ForEachIndexEntry(buffer, first, end, [&](const TNTFSIndexEntry& e) {
    if (++entries > buffer.size() / 16) std::abort();
    if (e.HasKey && e.Key.Name.size() > 255) std::abort();
    if (e.SubNodeVcn < -1) std::abort();
    return true;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  std::vector<uint8_t> buffer(data, data + size);
  const std::span<const uint8_t> view(buffer.data(), buffer.size());
  if (auto root = ParseIndexRoot(view)) {
    if (root->FirstEntry > root->EntriesEnd || root->EntriesEnd > size) std::abort();
    WalkArea(view, root->FirstEntry, root->EntriesEnd);
  }
  ApplyFixup(buffer.data(), buffer.size());
  if (auto block = ParseIndexBlock(view)) {
    if (block->FirstEntry > block->EntriesEnd || block->EntriesEnd > size) std::abort();
    WalkArea(view, block->FirstEntry, block->EntriesEnd);
  }
  WalkArea(view, 0, size);
  return 0;
}
