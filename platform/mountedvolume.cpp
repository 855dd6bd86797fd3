/*
 * Walks from the descriptor of the mount point with openat, one name per step, so each folder is
 * held by a descriptor and not by a path text that could change its meaning. Open has to succeed
 * first: it keeps the root descriptor and its device number, against which the later steps are
 * compared. OpenFileForWriting fills a VolumeFile with the descriptors, identity and old mode that
 * RestoreMode and RemoveFile work from, so both belong before Close.
 */
#include "platform/mountedvolume.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Owns one descriptor and closes it at the end of the scope, so the early returns below leak
// nothing; release hands the ownership on.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// The link under /proc/self/fd leads to the open object itself, which lets chmod and open act on a
// descriptor that was opened with O_PATH.
std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

bool IsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

VolumeFile::~VolumeFile() { Close(); }

void VolumeFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  if (folderFd_ >= 0) ::close(folderFd_);
  fd_ = folderFd_ = -1;
}

int VolumeFile::RestoreMode() {
  // Without an open descriptor this changes nothing and still returns 0.
  if (!madeWritable_ || fd_ < 0) return 0;
  if (::fchmod(fd_, oldMode_) != 0) return errno;
  madeWritable_ = false;
  return 0;
}

MountedVolume::~MountedVolume() {
  if (rootFd_ >= 0) ::close(rootFd_);
}

int MountedVolume::Open(const std::string& mountPoint) {
  if (mountPoint.empty()) return EINVAL;
  Fd fd(::open(mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return errno;
  // The earlier root is given up only now, so a failed Open leaves the volume that was open in
  // use.
  if (rootFd_ >= 0) ::close(rootFd_);
  rootFd_ = fd.release();
  dev_ = st.st_dev;
  return 0;
}

int MountedVolume::OpenFolder(const std::vector<std::string>& path, size_t count, int& error) const {
  if (rootFd_ < 0) {
    error = EBADF;
    return -1;
  }
  // The walk closes each folder as it moves down, so it starts from a duplicate and rootFd_ stays
  // open. With count 0 the duplicate is the result.
  Fd current(::fcntl(rootFd_, F_DUPFD_CLOEXEC, 0));
  if (current.get() < 0) {
    error = errno;
    return -1;
  }
  for (size_t i = 0; i < count && i < path.size(); ++i) {
    if (!IsPlainName(path[i])) {
      error = EINVAL;
      return -1;
    }
    Fd next(::openat(current.get(), path[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) {
      error = errno;
      return -1;
    }
    struct stat st;
    if (::fstat(next.get(), &st) != 0) {
      error = errno;
      return -1;
    }
    if (st.st_dev != dev_) {
      error = EXDEV;
      return -1;
    }
    current.Reset(next.release());
  }
  return current.release();
}

// For the path {"a", "b", "c"} OpenFolder walks the first two names and "c" is then looked up in
// the folder "b".
VolumeOpenResult MountedVolume::OpenFileForWriting(const std::vector<std::string>& path, int64_t size, int64_t inode,
                                                   VolumeFile& file, int& error) const {
  file.Close();
  error = 0;
  if (path.empty() || !IsPlainName(path.back())) {
    error = EINVAL;
    return VolumeOpenResult::AccessError;
  }
  Fd folder(OpenFolder(path, path.size() - 1, error));
  if (folder.get() < 0) return VolumeOpenResult::AccessError;
  const std::string& name = path.back();
  // A handle that only names the file: opening it neither follows a link
  // nor has the side effects that opening a device or a pipe can have.
  Fd named(::openat(folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (named.get() < 0) {
    error = errno;
    return VolumeOpenResult::AccessError;
  }
  struct stat st;
  if (::fstat(named.get(), &st) != 0) {
    error = errno;
    return VolumeOpenResult::AccessError;
  }
  if (S_ISLNK(st.st_mode)) {
    error = ELOOP;
    return VolumeOpenResult::AccessError;
  }
  if (st.st_dev != dev_) {
    error = EXDEV;
    return VolumeOpenResult::AccessError;
  }
  // error stays 0 here, as no call has failed.
  if (!S_ISREG(st.st_mode) || st.st_size != size || (inode >= 0 && st.st_ino != static_cast<ino_t>(inode)))
    return VolumeOpenResult::NotListedFile;
  const mode_t oldMode = st.st_mode & 07777;
  // Mode 0444 lacks the owner's write bit 0200 and becomes 0644 for the opening; 0644 is left
  // alone.
  const bool madeWritable = (oldMode & S_IWUSR) == 0;
  if (madeWritable && ::chmod(ProcPath(named.get()).c_str(), oldMode | S_IWUSR) != 0) {
    error = errno;
    return VolumeOpenResult::AccessError;
  }
  // Reopening through the handle reaches exactly the file that was checked.
  Fd opened(::open(ProcPath(named.get()).c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  struct stat now;
  if (opened.get() < 0 || ::fstat(opened.get(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
    // errno has to be read before the chmod below, which may overwrite it.
    error = opened.get() < 0 ? errno : ESTALE;
    if (madeWritable) ::chmod(ProcPath(named.get()).c_str(), oldMode);
    return VolumeOpenResult::AccessError;
  }
  // The descriptors move to file only after the last check, so on failure file stays closed.
  file.fd_ = opened.release();
  file.folderFd_ = folder.release();
  file.name_ = name;
  file.dev_ = st.st_dev;
  file.ino_ = st.st_ino;
  file.size_ = size;
  file.madeWritable_ = madeWritable;
  file.oldMode_ = oldMode;
  return VolumeOpenResult::Opened;
}

int MountedVolume::RemoveFile(VolumeFile& file) {
  if (file.fd_ < 0 || file.folderFd_ < 0) return EBADF;
  struct stat st;
  if (::fstatat(file.folderFd_, file.name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  // The name may have been given to another file since the opening; only device and inode together
  // tell that it is still the same one.
  if (st.st_dev != file.dev_ || st.st_ino != file.ino_) return ESTALE;
  if (::unlinkat(file.folderFd_, file.name_.c_str(), 0) != 0) return errno;
  return 0;
}

int MountedVolume::CheckFolder(const std::vector<std::string>& path) const {
  int error = 0;
  // An empty path checks the mount point itself.
  Fd folder(OpenFolder(path, path.size(), error));
  return folder.get() < 0 ? error : 0;
}

int MountedVolume::RemoveFolder(const std::vector<std::string>& path) const {
  if (path.empty() || !IsPlainName(path.back())) return EINVAL;
  int error = 0;
  Fd parent(OpenFolder(path, path.size() - 1, error));
  if (parent.get() < 0) return error;
  struct stat st;
  // The entry is examined in its parent without following it, so a symbolic link to a folder ends
  // in ENOTDIR.
  if (::fstatat(parent.get(), path.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  if (st.st_dev != dev_) return EXDEV;
  // With AT_REMOVEDIR this acts as rmdir, so a folder that still has entries is refused.
  if (::unlinkat(parent.get(), path.back().c_str(), AT_REMOVEDIR) != 0) return errno;
  return 0;
}
