/*
 * Maps anonymous private memory and keeps both the requested size and the mapped length, as Free
 * has to unmap the latter.
 */
#include "platform/pagebuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

PageBuffer::~PageBuffer() { Free(); }

int PageBuffer::Allocate(size_t size) {
  Free();
  if (size == 0) return EINVAL;
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  // With 4096-byte pages, 5000 bytes give 9095 / 4096 = 2 pages, so 8192.
  const size_t mapped = (size + page - 1) / page * page;
  void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return errno;
  data_ = static_cast<uint8_t*>(p);
  size_ = size;
  mapped_ = mapped;
  return 0;
}

void PageBuffer::Free() {
  if (data_) ::munmap(data_, mapped_);
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}
