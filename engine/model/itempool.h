// The memory of found items. A listing makes one item per file, hundreds of
// thousands of small objects that live as long as their drive; carving them
// from large blocks of one size each saves the heap's header of every object
// and touches few, large pages (each new page costs a fault). Every item
// class gets its memory here through TCustomItem's operator new.
#pragma once

#include <cstddef>

class TItemPool {
 public:
  // Objects larger than this come from the heap.
  static constexpr size_t kMaxPooledBytes = 512;
  // The size of a block; blocks are aligned to it.
  static constexpr size_t kBlockBytes = size_t{2} << 20;

  // Memory for one object of size bytes, aligned to 16 bytes. Throws
  // std::bad_alloc when no memory is left.
  static void* Allocate(size_t size);
  // Gives back memory that Allocate(size) gave (the same size); nothing for
  // nullptr. A block none of whose objects is left goes back to the system,
  // except the last one of its size.
  static void Release(void* memory, size_t size) noexcept;
  // The number of blocks held now (for tests).
  static size_t BlockCount();
  // False in builds checked by an address or memory sanitizer: there every
  // object comes from the heap, so that the checker sees each one.
  static bool Enabled();
};
