/*
 * Keeps a borrowed pointer to the program's settings, from which the update command and the
 * after-load hook work; both catch everything, since an exception leaving a noexcept function
 * would terminate the program.
 */
#include "oem/oemlib.h"

#include "core/debugbox.h"
#include "oem/oemlog.h"
#include "oem/oemupdate.h"

namespace {

TOEMIniabstract* lentIni = nullptr;

// Lets every line of levels 1 to 3 through.
constexpr int kLibraryLogLevel = 10;

}  // namespace

TOEMIniabstract* OemIni() { return lentIni; }
void SetOemIni(TOEMIniabstract* ini) { lentIni = ini; }

int32_t TOemLib::RunUpdate() noexcept {
  try {
    return lentIni ? RunUpdateCommand(*lentIni) : 0;
  } catch (...) {
    return 0;
  }
}

int32_t TOemLib::RunAfterLibIsLoaded() noexcept {
  try {
    if (lentIni) {
      // Comes first, so that the success line below already has a target.
      SetOemLogTarget(lentIni->GetDebugBox(), kLibraryLogLevel);
      translation_ = lentIni->GetTranslation();
      DebugOutputTimed("TOEMLib.RunAfterLibIsLoaded: successful loaded", 1);
    }
  } catch (...) {
  }
  return 0;
}

int32_t TOemLib::RunAfterLanguageIsSet() noexcept { return 0; }
