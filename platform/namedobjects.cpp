/*
 * Creates shared memory and semaphores under names made by PosixIpcName, both through
 * CreateExclusive, which insists on a new object. Each Create first releases what its object held,
 * and stores the new handle and name only once all steps have succeeded. SharedMemoryBlock needs
 * Create before Map.
 */
#include "platform/namedobjects.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

constexpr size_t kMaxNameLength = 200;
constexpr mode_t kUserOnly = 0600;

// Opens name with O_EXCL; when it exists, removes it once (which works only
// for this user's own objects) and tries again.
template <class Open, class Unlink>
auto CreateExclusive(const std::string& name, Open open, Unlink unlink) {
  auto result = open();
  // A second EEXIST, when another process takes the name in between, is returned to the caller.
  if (result.second == EEXIST && unlink(name.c_str()) == 0) result = open();
  return result;
}

}  // namespace

std::string PosixIpcName(const std::string& name) {
  std::string out = "/";
  for (char c : name) {
    // The slash counts too: the loop stops at 201 characters, "/" and 200 of the name. Different
    // names can meet, as "a/b" and "a_b" both give "/a_b".
    if (out.size() > kMaxNameLength) break;
    out += (c == '/' || c == '\0') ? '_' : c;
  }
  return out;
}

int SharedMemoryBlock::Create(const std::string& name, size_t size) {
  Release();
  std::string posixName = PosixIpcName(name);
  auto [fd, err] = CreateExclusive(
      posixName,
      [&] {
        int f = shm_open(posixName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kUserOnly);
        return std::pair<int, int>(f, f < 0 ? errno : 0);
      },
      shm_unlink);
  if (fd < 0) return err;
  // The mode passed to shm_open is reduced by the umask; the block must be
  // exactly user read-write.
  if (fchmod(fd, kUserOnly) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
    // Saved first, since close and shm_unlink may change errno.
    int e = errno;
    ::close(fd);
    shm_unlink(posixName.c_str());
    return e;
  }
  fd_ = fd;
  size_ = size;
  name_ = posixName;
  return 0;
}

int SharedMemoryBlock::Map() {
  if (fd_ < 0) return EBADF;
  // A repeated call keeps the existing mapping.
  if (data_) return 0;
  void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (p == MAP_FAILED) return errno;
  data_ = static_cast<uint8_t*>(p);
  return 0;
}

void SharedMemoryBlock::Release() {
  // munmap needs the size, so size_ is cleared only at the end.
  if (data_) munmap(data_, size_);
  data_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!name_.empty()) shm_unlink(name_.c_str());
  name_.clear();
  size_ = 0;
}

int NamedSemaphore::Create(const std::string& name, unsigned value) {
  Release();
  std::string posixName = PosixIpcName(name);
  auto [sem, err] = CreateExclusive(
      posixName,
      [&] {
        sem_t* s = sem_open(posixName.c_str(), O_CREAT | O_EXCL, kUserOnly, value);
        return std::pair<sem_t*, int>(s, s == SEM_FAILED ? errno : 0);
      },
      sem_unlink);
  if (sem == SEM_FAILED) return err;
  sem_ = sem;
  name_ = posixName;
  return 0;
}

void NamedSemaphore::Release() {
  if (sem_ != SEM_FAILED) sem_close(sem_);
  sem_ = SEM_FAILED;
  if (!name_.empty()) sem_unlink(name_.c_str());
  name_.clear();
}
