#include "platform/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

namespace {

// Makes every missing folder of dir with mode 0700. Returns 0 or an errno.
int MakeFolders(const std::filesystem::path& dir) {
  if (dir.empty()) return 0;
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return 0;
  if (int e = MakeFolders(dir.parent_path()); e != 0) return e;
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  return 0;
}

int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

}  // namespace

int WriteFileAtomically(const std::string& path, std::string_view data, mode_t mode) {
  std::filesystem::path target(path);
  if (target.filename().empty()) return EISDIR;
  if (int e = MakeFolders(target.parent_path()); e != 0) return e;
  std::string pattern = path + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  int error = ::fchmod(fd, mode) != 0 ? errno : 0;
  if (error == 0) error = WriteAll(fd, data);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(name.data(), path.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(name.data());
  return error;
}
