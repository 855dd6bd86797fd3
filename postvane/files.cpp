/*
 * Writes files through descriptors and keeps a private temporary folder. Each write ends in one
 * helper that reports success only when both the writing and the close succeed. Writing into a
 * folder holds a descriptor of that folder, so creating, reopening and removing a name act on the
 * same folder even if its path changes meanwhile. The temporary folder is made on the first
 * request, checked again on later ones, and removed with its contents by the destructor.
 */
#include "postvane/files.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take fewer bytes than asked, so the loop goes on behind those taken.
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteAndClose(int fd, std::string_view bytes) {
  if (fd < 0) return false;
  const bool written = WriteAll(fd, bytes);
  // Closes after a failed write too, and counts a close error, which can report a delayed write
  // failure.
  const bool closed = close(fd) == 0;
  return written && closed;
}

std::optional<std::string> MakeTempDir(const std::string& pattern) {
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return std::nullopt;
  return std::string(buf.data());
}

std::string DefaultBase() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp && tmp[0] == '/') return tmp;
  return "/tmp";
}

}  // namespace

std::string ProgramFolder() {
  std::vector<char> buf(PATH_MAX + 1);
  const ssize_t n = readlink("/proc/self/exe", buf.data(), PATH_MAX);
  if (n <= 0) return {};
  // readlink adds no terminating null, so the returned length bounds the string.
  std::string path(buf.data(), static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  return WriteAndClose(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666),
                       bytes);
}

bool WriteNewFileAt(int dirFd, const std::string& name, std::string_view bytes, mode_t mode) {
  return WriteAndClose(
      openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode), bytes);
}

FolderWrite WriteFileInFolder(const std::string& folder, const std::string& name, std::string_view bytes,
                              bool replace) {
  const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return FolderWrite::kFailed;
  FolderWrite result = FolderWrite::kFailed;
  int fd = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  // Remembered so that a failed write removes only a file this call made, not one that was there
  // before.
  const bool created = fd >= 0;
  if (fd < 0 && errno == EEXIST) {
    if (!replace) {
      close(dirFd);
      return FolderWrite::kExists;
    }
    // O_NONBLOCK: opening a pipe must not wait for a reader.
    fd = openat(dirFd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    // Truncation waits until fstat has shown a regular file, which is why the open above has no
    // O_TRUNC.
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd, 0) != 0)) {
      close(fd);
      fd = -1;
    }
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  if (WriteAndClose(fd, bytes))
    result = FolderWrite::kWritten;
  else if (created)
    unlinkat(dirFd, name.c_str(), 0);  // no half-written new file stays
  close(dirFd);
  return result;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  return (folder == "/" ? "" : folder) + "/" + name;
}

PrivateTempFolder::PrivateTempFolder(std::string base) : base_(std::move(base)) {}

PrivateTempFolder::~PrivateTempFolder() {
  if (!StillOurs()) return;
  // Depth first, without following links: the files before their folders.
  nftw(
      path_.c_str(),
      [](const char* path, const struct stat*, int kind, FTW*) {
        // FTW_DP marks a folder whose contents were already visited. Returning 0 keeps the walk
        // going when a removal fails.
        if (kind == FTW_DP)
          rmdir(path);
        else
          unlink(path);
        return 0;
      },
      16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

// lstat does not follow links, so a link put at the path fails the folder test. The 0700 mode is
// the one mkdtemp gives.
bool PrivateTempFolder::StillOurs() const {
  struct stat st;
  if (path_.empty() || lstat(path_.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 0777) == 0700;
}

std::optional<std::string> PrivateTempFolder::NewSubfolder() {
  // Holds on the first call, when path_ is empty, and again when the folder has vanished or
  // changed; a new one then takes its place.
  if (!StillOurs()) {
    const std::string base = base_.empty() ? DefaultBase() : base_;
    std::optional<std::string> made = MakeTempDir(base + "/postvane-XXXXXX");
    if (!made) return std::nullopt;
    path_ = *made;
  }
  return MakeTempDir(path_ + "/open-XXXXXX");
}

PrivateTempFolder& DefaultTempFolder() {
  static PrivateTempFolder folder;
  return folder;
}
