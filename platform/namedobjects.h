// Named objects that another process of the same user can open by name: a
// POSIX shared memory block and a POSIX named semaphore. Both are created
// for the user alone (mode 0600) and leave the name space when their owner
// releases them.
#pragma once

#include <semaphore.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The POSIX IPC name for name: "/" followed by name with every "/" and NUL
// replaced by "_", cut to 200 characters so that it fits every object kind.
std::string PosixIpcName(const std::string& name);

class SharedMemoryBlock {
 public:
  SharedMemoryBlock() = default;
  ~SharedMemoryBlock() { Release(); }
  SharedMemoryBlock(const SharedMemoryBlock&) = delete;
  SharedMemoryBlock& operator=(const SharedMemoryBlock&) = delete;

  // Creates the object PosixIpcName(name) with size zero bytes, mode 0600.
  // A leftover object of that name that this user may remove (one of a run
  // that ended without cleaning up) is replaced. Returns 0, or the errno of
  // the step that failed (nothing is left behind then).
  int Create(const std::string& name, size_t size);
  // Maps the whole block for reading and writing. Returns 0 or the errno.
  int Map();
  // The mapped bytes; nullptr before Map.
  uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  // The object's POSIX name; empty while none is created.
  const std::string& Name() const { return name_; }
  // Unmaps, closes and removes the name. Safe to call again.
  void Release();

 private:
  std::string name_;
  int fd_ = -1;
  size_t size_ = 0;
  uint8_t* data_ = nullptr;
};

class NamedSemaphore {
 public:
  NamedSemaphore() = default;
  ~NamedSemaphore() { Release(); }
  NamedSemaphore(const NamedSemaphore&) = delete;
  NamedSemaphore& operator=(const NamedSemaphore&) = delete;

  // Creates the semaphore PosixIpcName(name) with the count value, mode 0600;
  // a leftover one this user may remove is replaced. Returns 0 or the errno.
  int Create(const std::string& name, unsigned value);
  sem_t* Handle() const { return sem_; }
  const std::string& Name() const { return name_; }
  // Closes the semaphore and removes the name. Safe to call again.
  void Release();

 private:
  std::string name_;
  sem_t* sem_ = SEM_FAILED;
};
