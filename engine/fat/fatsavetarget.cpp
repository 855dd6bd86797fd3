/*
 * Creates a save file relative to an open descriptor of its folder, so the name still lands in
 * that folder if its path is renamed in between.
 */
#include "engine/fat/fatsavetarget.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

TFATSaveSettings FATSaveSettings;

int CreateFileInFolder(const std::string& folder, const std::string& name, bool replace, int& error) {
  error = 0;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    error = EINVAL;
    return -1;
  }
  const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    error = errno;
    return -1;
  }
  const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
  const int fd = openat(dir, name.c_str(), flags, 0666);
  // Taken before close(), which may overwrite errno.
  if (fd < 0) error = errno;
  close(dir);
  return fd;
}
