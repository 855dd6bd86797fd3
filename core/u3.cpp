/*
 * Reads the U3 host's environment variables; ReadU3Info looks at each call, while the other two
 * functions share one stored result.
 */
#include "core/u3.h"

#include <cstdlib>

namespace {

const TU3Info& Info() {
  static const TU3Info info = ReadU3Info();
  return info;
}

}  // namespace

TU3Info ReadU3Info() {
  TU3Info info;
  const char* flag = std::getenv("U3_IS_DEVICE_AVAILABLE");
  info.available = flag && *flag;
  if (info.available) {
    const char* path = std::getenv("U3_APP_DATA_PATH");
    // A std::string must not be built from nullptr, which getenv returns for an unset variable.
    info.appDataPath = path ? path : "";
  }
  return info;
}

bool IsU3DeviceAvailable() { return Info().available; }

std::string GetU3OptionsFile() { return Info().appDataPath + "/options.ini"; }
