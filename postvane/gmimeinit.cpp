/*
 * Runs g_mime_init a single time through a function-local once_flag.
 */
#include "postvane/gmimeinit.h"

#include <gmime/gmime.h>

#include <mutex>

void EnsureGMimeInitialized() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}
