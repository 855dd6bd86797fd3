#include "engine/model/itempool.h"

#include <sys/mman.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define RECOVERY_ITEMPOOL_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define RECOVERY_ITEMPOOL_HEAP 1
#endif
#endif

#ifndef RECOVERY_ITEMPOOL_HEAP
namespace {

constexpr size_t kGrain = 16;
constexpr size_t kClasses = TItemPool::kMaxPooledBytes / kGrain + 1;

// The head of a block; the objects follow it. Blocks of one size that have
// room are chained in a list.
struct Block {
  Block* prev = nullptr;
  Block* next = nullptr;
  void* freeList = nullptr;  // released objects, each holding the next
  size_t used = 0;           // bytes from the block's start handed out at least once
  size_t live = 0;           // objects handed out and not released
  size_t objectBytes = 0;
  bool listed = false;  // in its size's list of blocks with room
};
constexpr size_t kHeadBytes = (sizeof(Block) + 63) / 64 * 64;

struct SizeClass {
  Block* withRoom = nullptr;
  size_t blocks = 0;
};

// The lock of the pool. Its sections are a few instructions long (a new
// block's mapping at most), and every item made and freed takes it: an
// uncontended take is one atomic exchange, where a mutex costs two calls.
class PoolLock {
 public:
  void lock() noexcept {
    while (taken_.test_and_set(std::memory_order_acquire))
      while (taken_.test(std::memory_order_relaxed)) std::this_thread::yield();
  }
  void unlock() noexcept { taken_.clear(std::memory_order_release); }

 private:
  std::atomic_flag taken_;
};

PoolLock poolLock;
std::array<SizeClass, kClasses> classes;
size_t blockCount = 0;

bool HasRoom(const Block& block) {
  return block.freeList || block.used + block.objectBytes <= TItemPool::kBlockBytes;
}

void Link(SizeClass& cls, Block* block) {
  block->prev = nullptr;
  block->next = cls.withRoom;
  if (cls.withRoom) cls.withRoom->prev = block;
  cls.withRoom = block;
  block->listed = true;
}

void Unlink(SizeClass& cls, Block* block) {
  if (block->prev) block->prev->next = block->next;
  else cls.withRoom = block->next;
  if (block->next) block->next->prev = block->prev;
  block->prev = block->next = nullptr;
  block->listed = false;
}

// A new block aligned to its size; nullptr when there is no memory. The
// first block of a size is faulted in page by page, so that a small tree
// (a folder opened, read and freed again) touches only the pages it uses;
// further blocks, which large trees fill, are asked to be backed by huge
// pages where the system has them.
Block* NewBlock(size_t objectBytes, bool first) {
  constexpr size_t size = TItemPool::kBlockBytes;
  void* mapped = mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + size - 1) & ~(size - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  if (const uintptr_t tail = start + 2 * size - (aligned + size); tail > 0)
    munmap(reinterpret_cast<void*>(aligned + size), tail);
  void* memory = reinterpret_cast<void*>(aligned);
  madvise(memory, size, first ? MADV_NOHUGEPAGE : MADV_HUGEPAGE);
  auto* block = new (memory) Block;
  block->objectBytes = objectBytes;
  block->used = kHeadBytes;
  ++blockCount;
  return block;
}

void FreeBlock(Block* block) {
  block->~Block();
  munmap(block, TItemPool::kBlockBytes);
  --blockCount;
}

}  // namespace
#endif

void* TItemPool::Allocate(size_t size) {
#ifdef RECOVERY_ITEMPOOL_HEAP
  return ::operator new(size);
#else
  if (size == 0 || size > kMaxPooledBytes) return ::operator new(size);
  const size_t index = (size + kGrain - 1) / kGrain;
  std::lock_guard lock(poolLock);
  SizeClass& cls = classes[index];
  Block* block = cls.withRoom;
  if (!block) {
    block = NewBlock(index * kGrain, cls.blocks == 0);
    if (!block) throw std::bad_alloc();
    ++cls.blocks;
    Link(cls, block);
  }
  void* object;
  if (block->freeList) {
    object = block->freeList;
    block->freeList = *static_cast<void**>(object);
  } else {
    object = reinterpret_cast<char*>(block) + block->used;
    block->used += block->objectBytes;
  }
  ++block->live;
  if (!HasRoom(*block)) Unlink(cls, block);
  return object;
#endif
}

void TItemPool::Release(void* memory, size_t size) noexcept {
  if (!memory) return;
#ifdef RECOVERY_ITEMPOOL_HEAP
  static_cast<void>(size);
  ::operator delete(memory);
#else
  if (size == 0 || size > kMaxPooledBytes) {
    ::operator delete(memory);
    return;
  }
  const size_t index = (size + kGrain - 1) / kGrain;
  std::lock_guard lock(poolLock);
  SizeClass& cls = classes[index];
  auto* block = reinterpret_cast<Block*>(reinterpret_cast<uintptr_t>(memory) & ~(kBlockBytes - 1));
  *static_cast<void**>(memory) = block->freeList;
  block->freeList = memory;
  --block->live;
  if (!block->listed) Link(cls, block);
  if (block->live == 0 && cls.blocks > 1) {
    Unlink(cls, block);
    --cls.blocks;
    FreeBlock(block);
  }
#endif
}

size_t TItemPool::BlockCount() {
#ifdef RECOVERY_ITEMPOOL_HEAP
  return 0;
#else
  std::lock_guard lock(poolLock);
  return blockCount;
#endif
}

bool TItemPool::Enabled() {
#ifdef RECOVERY_ITEMPOOL_HEAP
  return false;
#else
  return true;
#endif
}
