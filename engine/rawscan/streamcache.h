// Random-access reads of small pieces of a stream through one cached block,
// for searches that read a few bytes at many nearby offsets (the backward
// searches of the camera-file end detection).
#pragma once

#include <cstdint>
#include <vector>

#include "core/stream.h"

class TStreamCache {
 public:
  // Reads through stream (not owned) with a block of blockSize bytes (less
  // for a shorter stream).
  explicit TStreamCache(TStream& stream, size_t blockSize = 256 * 1024);

  // Copies n bytes (n <= block size) at offset into out; false when they do
  // not lie wholly inside the stream, are more than a block or cannot be read. A miss loads the
  // block that ends with the bytes asked for, which suits backward walks.
  bool Get(int64_t offset, size_t n, uint8_t* out);

 private:
  TStream& stream_;
  int64_t size_;
  std::vector<uint8_t> block_;
  int64_t blockStart_ = 0;
  size_t blockLength_ = 0;
};
