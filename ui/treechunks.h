// Raw memory for the tree model's nodes and cells. A chunk of 2 MiB or more
// is mapped on its own, aligned to 2 MiB and offered to the kernel for huge
// pages, so that filling a list of a million rows takes a few page faults
// instead of tens of thousands; smaller chunks come from the heap.
#pragma once

#include <cstddef>

class TTreeChunk {
 public:
  // Uninitialised memory of at least bytes bytes, aligned to 16 bytes or
  // more. Raises std::bad_alloc when there is none.
  explicit TTreeChunk(size_t bytes);
  ~TTreeChunk();
  TTreeChunk(const TTreeChunk&) = delete;
  TTreeChunk& operator=(const TTreeChunk&) = delete;
  TTreeChunk(TTreeChunk&& other) noexcept;
  TTreeChunk& operator=(TTreeChunk&& other) noexcept;

  unsigned char* Data() const { return data_; }
  size_t Bytes() const { return bytes_; }

 private:
  void Release() noexcept;

  unsigned char* data_ = nullptr;
  size_t bytes_ = 0;
  bool mapped_ = false;
};

// The size from which chunks are mapped for huge pages.
inline constexpr size_t kHugeChunkBytes = size_t(2) << 20;
