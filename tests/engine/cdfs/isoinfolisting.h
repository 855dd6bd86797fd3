// isoinfo's listing of an ISO image as the CD tests compare it: the files of
// the primary or the Joliet tree by path, with size and date as isoinfo
// prints them.
#pragma once

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"

namespace cdtest {

struct IsoinfoFile {
  int64_t size = 0;
  std::string month;  // "Jul"
  int day = 0;
  std::string year;
};

// The files isoinfo -l (with joliet -l -J) lists, by path from the root
// ("DIR/NAME.;1" as isoinfo prints the names).
inline std::map<std::string, IsoinfoFile> IsoinfoListing(const std::string& image, bool joliet) {
  std::vector<std::string> argv = {"isoinfo", "-l", "-i", image};
  if (joliet) argv.insert(argv.begin() + 2, "-J");
  std::string out;
  testsupport::Run(argv, &out);
  std::map<std::string, IsoinfoFile> files;
  std::istringstream lines(out);
  std::string line, folder;
  const std::string heading = "Directory listing of /";
  while (std::getline(lines, line)) {
    if (line.rfind(heading, 0) == 0) {
      folder = line.substr(heading.size());
      continue;
    }
    const size_t bracket = line.find('[');
    const size_t nameAt = line.find("]  ");
    if (line.empty() || line[0] != '-' || bracket == std::string::npos || nameAt == std::string::npos) continue;
    std::string name = line.substr(nameAt + 3);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::istringstream fields(line.substr(0, bracket));
    std::string mode, links, uid, gid, size, day;
    IsoinfoFile file;
    fields >> mode >> links >> uid >> gid >> size >> file.month >> day >> file.year;
    file.size = std::stoll(size);
    file.day = std::stoi(day);
    files[folder + name] = file;
  }
  return files;
}

}  // namespace cdtest
