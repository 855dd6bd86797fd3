// The library object of `oem`: the update command and the hooks that the
// program runs after binding the library and after setting the language.
#pragma once

#include <cstdint>

#include "core/oeminterfaces.h"

class TOemLib final : public TOEMLibAbstract {
 public:
  // Starts the command that [libspecific] `updateurl` names. Returns the
  // launcher's result (above 32 when it started), 33 when the hidden process
  // ran, 0 on failure (logged).
  int32_t RunUpdate() noexcept override;
  // Takes the program's log and translation object from the settings and
  // logs that the library is loaded. Always 0.
  int32_t RunAfterLibIsLoaded() noexcept override;
  // Always 0.
  int32_t RunAfterLanguageIsSet() noexcept override;

 private:
  TTranslation* translation_ = nullptr;
};

// The settings object that the program lent through SetOemIniClass;
// nullptr until then.
TOEMIniabstract* OemIni();
void SetOemIni(TOEMIniabstract* ini);
