// The three exports through which the program binds the library, and the
// library's single library object, created when the library is loaded.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/debugbox.h"
#include "core/oeminterfaces.h"
#include "core/strformat.h"
#include "core/versionnote.h"
#include "oem/oemlib.h"
#include "oem/oemlog.h"
#include "oem/oemversion.h"

#define OEM_EXPORT extern "C" __attribute__((visibility("default")))

// The library file's version, read by GetOemLibVersion.
RECOVERY_VERSION_NOTE(OEM_VERSION_MAJOR, OEM_VERSION_MINOR, OEM_VERSION_RELEASE, OEM_VERSION_BUILD);

namespace {

std::unique_ptr<TOemLib> CreateLib() noexcept {
  try {
    return std::make_unique<TOemLib>();
  } catch (...) {
    return nullptr;
  }
}

// Lives while the library is loaded; nullptr when it could not be created.
const std::unique_ptr<TOemLib> theLib = CreateLib();

}  // namespace

OEM_EXPORT TOEMIniabstract* SetOemIniClass(TOEMIniabstract* ini) noexcept {
  // A new settings object starts over: its log and translation are taken
  // by the next after-load hook.
  SetOemIni(ini);
  SetOemLogTarget(nullptr, 0);
  return ini;
}

OEM_EXPORT TOEMLibAbstract* GetOemLib() noexcept { return theLib.get(); }

OEM_EXPORT void GetOemLibVersion(char* text, uint32_t capacity) noexcept {
  if (!text || capacity == 0) return;
  text[0] = '\0';
  try {
    std::string version = OemLibFileVersion();
    size_t n = std::min<size_t>(version.size(), capacity - 1);
    std::memcpy(text, version.data(), n);
    text[n] = '\0';
    DebugOutputTimed(StrFormat("TOEMLib.GetOemLibVersion: %s", text), 1);
  } catch (...) {
    text[0] = '\0';
  }
}
