/*
 * Asks the dynamic linker which file holds this code, keeps its folder, and reads the version of
 * the configured library there; any failure gives an empty string.
 */
#include "oem/oemversion.h"

#include <dlfcn.h>

#include "core/oemkeys.h"
#include "core/version.h"
#include "oem/oemlib.h"

std::string OemLibFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&OemLibFolder), &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  // Keeps the slash, so callers append a name directly.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string OemLibFileVersion() {
  TOEMIniabstract* ini = OemIni();
  if (!ini) return {};
  std::string folder = OemLibFolder();
  if (folder.empty()) return {};
  TFileVersion version;
  if (!version.ReadVersion(folder + ReadOEMKey(*ini, oemkeys::oemlibnameInLibrary))) return {};
  return version.VersionText();
}
