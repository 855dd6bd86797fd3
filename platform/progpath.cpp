/*
 * Resolves the /proc/self/exe link and keeps the part up to its last slash as the folder.
 */
#include "platform/progpath.h"

#include <unistd.h>

#include <climits>

std::string ProgramPath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink writes no terminating null, so the length comes from n.
  return std::string(buf, static_cast<size_t>(n));
}

std::string ProgramFolder() {
  std::string p = ProgramPath();
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return "./";
  return p.substr(0, slash + 1);
}
