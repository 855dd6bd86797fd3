#include "platform/processes.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <utility>

bool ListProcessNames(std::vector<std::string>* names, const std::string& procRoot) {
  names->clear();
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(procRoot.c_str()), ::closedir);
  if (!dir) return false;
  std::vector<std::pair<long, std::string>> found;
  // pid_max is at most 4194304; the guard only stops a runaway listing.
  for (int guard = 0; guard < 4200000; ++guard) {
    dirent* e = ::readdir(dir.get());
    if (!e) break;
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end || pid <= 0) continue;
    std::ifstream comm(procRoot + "/" + e->d_name + "/comm");
    std::string name;
    // A process that ended meanwhile has no comm any more.
    if (!std::getline(comm, name)) continue;
    found.emplace_back(pid, name);
  }
  std::sort(found.begin(), found.end());
  for (auto& p : found) names->push_back(std::move(p.second));
  return true;
}
