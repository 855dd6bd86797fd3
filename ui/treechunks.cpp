#include "ui/treechunks.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace {

// An anonymous mapping of bytes (a multiple of 2 MiB) starting on a 2 MiB
// boundary: one alignment's worth more is mapped and the ends are unmapped.
unsigned char* MapAligned(size_t bytes) {
  const size_t span = bytes + kHugeChunkBytes;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugeChunkBytes - 1) & ~(uintptr_t(kHugeChunkBytes) - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + span;
  if (end > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
  // Only a hint: without huge pages the chunk works the same.
  madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
  return reinterpret_cast<unsigned char*>(aligned);
}

}  // namespace

TTreeChunk::TTreeChunk(size_t bytes) {
  if (bytes >= kHugeChunkBytes) {
    bytes_ = (bytes + kHugeChunkBytes - 1) / kHugeChunkBytes * kHugeChunkBytes;
    data_ = MapAligned(bytes_);
    mapped_ = true;
  } else {
    bytes_ = bytes ? bytes : 1;
    data_ = static_cast<unsigned char*>(std::malloc(bytes_));
  }
  if (!data_) throw std::bad_alloc();
}

TTreeChunk::~TTreeChunk() { Release(); }

TTreeChunk::TTreeChunk(TTreeChunk&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      bytes_(std::exchange(other.bytes_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

TTreeChunk& TTreeChunk::operator=(TTreeChunk&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
    mapped_ = std::exchange(other.mapped_, false);
  }
  return *this;
}

void TTreeChunk::Release() noexcept {
  if (!data_) return;
  if (mapped_)
    munmap(data_, bytes_);
  else
    std::free(data_);
  data_ = nullptr;
}
