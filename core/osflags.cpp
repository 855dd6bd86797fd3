/*
 * Keeps one process-wide family value that the queries compare against and SetOsFamily overwrites.
 */
#include "core/osflags.h"

#include <cstdlib>
#include <cstring>

namespace {

OsFamily ReadFamily() {
  // The match is case-sensitive; an unset or unknown value means NT.
  const char* v = std::getenv("RECOVERY_OS");
  if (v && std::strcmp(v, "9x") == 0) return OsFamily::Win9x;
  if (v && std::strcmp(v, "95osr2") == 0) return OsFamily::Win95OSR2;
  return OsFamily::NT;
}

OsFamily& Family() {
  // Initialized on first use, so later changes to the environment variable have no effect.
  static OsFamily family = ReadFamily();
  return family;
}

}  // namespace

bool IsWinNT() { return Family() == OsFamily::NT; }
bool IsWin95OSR2() { return Family() == OsFamily::Win95OSR2; }
bool IsVista() { return false; }
void SetOsFamily(OsFamily family) { Family() = family; }
OsFamily CurrentOsFamily() { return Family(); }
