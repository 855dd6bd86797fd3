/*
 * Finds a free number by attempting exclusive creation inside one opened folder, so checking and
 * claiming a name are a single step.
 */
#include "postvane/numberedfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

std::optional<std::string> CreateNumberedFile(const std::string& folder, const std::string& stem,
                                              const std::string& extension) {
  const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return std::nullopt;
  std::optional<std::string> path;
  for (int n = 1; n <= kMaxNumberedFiles; ++n) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d", n);
    const std::string name = stem + number + extension;
    const int fd = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      // Folder "/" adds no prefix, giving "/Email001.rtf" instead of "//Email001.rtf".
      path = (folder == "/" ? "" : folder) + "/" + name;
      break;
    }
    // Only a taken name leads to the next number; another error, such as denied write access, ends
    // the search with nullopt.
    if (errno != EEXIST) break;
  }
  close(dirFd);
  return path;
}
