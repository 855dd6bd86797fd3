#include "platform/mounttable.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace {

// Undoes the octal escapes (\040 and the like) of a mount-table field.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '7' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

}  // namespace

std::vector<MountRecord> ReadMountTable(const std::string& mountInfo) {
  std::vector<MountRecord> records;
  std::ifstream f(mountInfo);
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream fields(line);
    std::string id, parent, root;
    MountRecord r;
    if (!(fields >> id >> parent >> r.number >> root >> r.mountPoint)) continue;
    const size_t dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    std::istringstream tail(line.substr(dash + 3));
    if (!(tail >> r.type >> r.source)) continue;
    r.mountPoint = Unescape(r.mountPoint);
    r.source = Unescape(r.source);
    records.push_back(std::move(r));
  }
  return records;
}

bool IsFuseType(const std::string& type) {
  return type == "fuse" || type == "fuseblk" || type.rfind("fuse.", 0) == 0;
}

std::string FuseMountOfDevice(const std::string& name, const SystemRoots& roots) {
  if (name.empty()) return {};
  for (const MountRecord& r : ReadMountTable(roots.mountInfo))
    if (IsFuseType(r.type) && r.source == "/dev/" + name) return r.mountPoint;
  return {};
}
