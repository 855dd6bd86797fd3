/*
 * Serves small reads from one block of the stream and reloads it on a miss; the stream's size is
 * taken once, at construction.
 */
#include "engine/rawscan/streamcache.h"

#include <algorithm>
#include <cstring>

TStreamCache::TStreamCache(TStream& stream, size_t blockSize) : stream_(stream), size_(stream.Size()) {
  block_.resize(static_cast<size_t>(std::clamp<int64_t>(size_, 1, static_cast<int64_t>(blockSize))));
}

bool TStreamCache::Get(int64_t offset, size_t n, uint8_t* out) {
  if (offset < 0 || n > block_.size() || offset + static_cast<int64_t>(n) > size_) return false;
  const bool hit = offset >= blockStart_ && offset + static_cast<int64_t>(n) <= blockStart_ + static_cast<int64_t>(blockLength_);
  if (!hit) {
    const int64_t end = offset + static_cast<int64_t>(n);
    // With a 100-byte block, 10 bytes at 500 load 410 to 509, so reads further down to 410 are
    // hits; near the start the block begins at 0.
    blockStart_ = std::max<int64_t>(0, end - static_cast<int64_t>(block_.size()));
    const auto want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(block_.size()), size_ - blockStart_));
    // Zero until bytes arrive, so a failed load cannot pass old bytes off as the new range.
    blockLength_ = 0;
    try {
      stream_.SetPosition(blockStart_);
      while (blockLength_ < want) {
        const int64_t got = stream_.Read(block_.data() + blockLength_, static_cast<int64_t>(want - blockLength_));
        if (got <= 0) break;
        blockLength_ += static_cast<size_t>(got);
      }
    } catch (const EStreamError&) {
      blockLength_ = 0;
    }
    // A short load still serves requests it covers.
    if (offset + static_cast<int64_t>(n) > blockStart_ + static_cast<int64_t>(blockLength_)) return false;
  }
  std::memcpy(out, block_.data() + (offset - blockStart_), n);
  return true;
}
