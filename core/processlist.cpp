/*
 * Lays out the names from ListProcessNames in rows of four columns, or returns a message when
 * there are none to show.
 */
#include "core/processlist.h"

#include <vector>

#include "core/strformat.h"
#include "platform/processes.h"

std::string GetProcessListFrom(const std::string& procRoot) {
  std::vector<std::string> names;
  if (!ListProcessNames(&names, procRoot)) return "Error retrieving processes snapshot.";
  if (names.empty()) return "Error retrieving first process.";
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    // Short names are padded and long ones cut to 20 bytes, which keeps each column 21 wide.
    out += StrFormat(" %-20.20s", names[i].c_str());
    if (i % 4 == 3) out += "\r\n";
  }
  return out;
}

std::string GetProcessList() { return GetProcessListFrom("/proc"); }
