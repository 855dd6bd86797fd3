// A transfer buffer taken from the system's page allocator, so it is aligned
// to a page as unbuffered (O_DIRECT) device reads and SCSI transfers need.
#pragma once

#include <cstddef>
#include <cstdint>

class PageBuffer {
 public:
  PageBuffer() = default;
  ~PageBuffer();
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;

  // Maps size bytes (rounded up to whole pages) of zeroed memory, freeing any
  // earlier mapping. Returns 0, or an errno value when the mapping fails (the
  // buffer is then empty).
  int Allocate(size_t size);
  void Free();

  uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  bool Empty() const { return data_ == nullptr; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t mapped_ = 0;
};
