#include "engine/ntfs/ntfsindex.h"

std::optional<TNTFSIndexRoot> ParseIndexRoot(std::span<const uint8_t>) { return std::nullopt; }
std::optional<TNTFSIndexBlock> ParseIndexBlock(std::span<const uint8_t>) { return std::nullopt; }
bool ForEachIndexEntry(std::span<const uint8_t>, size_t, size_t, const std::function<bool(const TNTFSIndexEntry&)>&) {
  return true;
}
