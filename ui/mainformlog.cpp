// The lines the main window logs when it is created: the session's start,
// versions, the system, the screen, memory, running processes and windows.
#include <sys/resource.h>
#include <sys/utsname.h>

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/debugbox.h"
#include "core/oemini.h"
#include "core/oemmain.h"
#include "core/processlist.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/version.h"
#include "ui/mainform.h"
#include "ui/windowlist.h"

namespace {

// The values of a /proc file of "Name: value kB" lines, in KB; empty when
// it cannot be read.
std::map<std::string, long long> ProcValues(const char* path) {
  std::map<std::string, long long> values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::istringstream rest(line.substr(colon + 1));
    long long value = 0;
    if (rest >> value) values[line.substr(0, colon)] = value;
  }
  return values;
}

// "Memory (KB): ..." in the terms of the system's memory status: the load
// from the memory the kernel reports available, the page file as the
// commit limit, the virtual space as the address-space limit of the process.
std::string MemoryLine() {
  std::map<std::string, long long> mem = ProcValues("/proc/meminfo");
  std::map<std::string, long long> self = ProcValues("/proc/self/status");
  const long long totalPhys = mem["MemTotal"];
  const long long availPhys = mem.count("MemAvailable") ? mem["MemAvailable"] : mem["MemFree"];
  const long long totalPage = mem["CommitLimit"];
  const long long availPage = std::max(0LL, totalPage - mem["Committed_AS"]);
  rlimit limit{};
  long long totalVirtual = 128LL << 30;  // 128 TiB of user space on 64-bit Linux, in KB
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    totalVirtual = static_cast<long long>(limit.rlim_cur / 1024);
  const long long availVirtual = std::max(0LL, totalVirtual - self["VmSize"]);
  const long long load = totalPhys > 0 ? (totalPhys - availPhys) * 100 / totalPhys : 0;
  return StrFormat("Memory (KB):   MemoryLoad: %lld (range 0-100), TotalPhys: %lld, AvailPhys: %lld, TotalPageFile: "
                   "%lld, AvailPageFile: %lld, TotalVirtual: %lld, AvailVirtual: %lld",
                   load, totalPhys, availPhys, totalPage, availPage, totalVirtual, availVirtual);
}

}  // namespace

void TMainForm::LogStart() {
  DebugOutput(std::string(69, '-'), 1);
  const std::string product = OEMIni ? Utf16ToUtf8(OEMIni->productnamelong) : std::string();
  DebugOutput(StrFormat("application started (%s), OEM product: %s", (ShortDateText() + " " + LongTimeText()).c_str(),
                        product.c_str()),
              1);
  DebugOutput(StrFormat("File version %s", ProgramFileVersion().VersionText().c_str()), 1);
  DebugOutput(StrFormat("OEM version %s", OEMIni ? OEMIni->version.c_str() : ""), 1);
  // The system's name and kernel version stand where the Windows platform
  // and version are logged elsewhere.
  utsname system{};
  if (uname(&system) == 0) {
    DebugOutput(StrFormat("Operating system: %s (%s)", system.sysname, system.machine), 1);
    int major = 0, minor = 0, patch = 0;
    std::sscanf(system.release, "%d.%d.%d", &major, &minor, &patch);
    DebugOutput(StrFormat("Kernel version: %d.%d (Build %d)", major, minor, patch & 0xFFFF), 1);
  }
  if (QScreen* screen = QGuiApplication::primaryScreen())
    DebugOutput(StrFormat("Screen resolution: %d x %d", screen->size().width(), screen->size().height()), 1);
  DebugOutput(MemoryLine(), 1);
  DebugOutput("\r\nRunning processes: \r\n" + GetProcessList(), 1);
  DebugOutput("\r\nRunning applications: \r\n" + GetVisibleWindowList() + "\r\n", 1);
}
