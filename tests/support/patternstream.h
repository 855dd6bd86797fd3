// A read-only stream of any size whose bytes are computed from their offset,
// counting what is read from it: large files for the viewer without the
// memory, and a check that a reader only reads what it needs.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/stream.h"

namespace testsupport {

class PatternStream : public TStream {
 public:
  // A stream of size bytes; reads at or after failFrom raise EStreamError.
  explicit PatternStream(int64_t size, int64_t failFrom = INT64_MAX) : size_(size), failFrom_(failFrom) {}

  // The byte at offset: mixes the low and the higher bytes of the offset, so
  // that rows of different places differ.
  static uint8_t ByteAt(int64_t offset) {
    const auto o = static_cast<uint64_t>(offset);
    return static_cast<uint8_t>(o * 7 + (o >> 8) * 13 + (o >> 24) * 5 + (o >> 32) * 3);
  }

  int64_t Read(void* buffer, int64_t count) override {
    if (pos_ >= failFrom_) throw EStreamError("read error");
    const int64_t n = std::max<int64_t>(0, std::min({count, size_ - pos_, failFrom_ - pos_}));
    auto* out = static_cast<uint8_t*>(buffer);
    for (int64_t i = 0; i < n; ++i) out[i] = ByteAt(pos_ + i);
    pos_ += n;
    BytesRead += n;
    ++Reads;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    const int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? pos_ : size_;
    pos_ = std::max<int64_t>(0, base + offset);
    return pos_;
  }
  int64_t Size() override { return size_; }

  int64_t BytesRead = 0;
  int64_t Reads = 0;

 private:
  int64_t size_;
  int64_t failFrom_;
  int64_t pos_ = 0;
};

}  // namespace testsupport
