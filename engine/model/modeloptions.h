// The program options that the model reads: the size limits of lost files
// and the icon choice. They are read through GetModelOptions, the one place
// that knows where the options live.
#pragma once

#include <cstdint>

struct TModelOptions {
  bool limitLostMaxSize = true;
  int64_t LostMaxSize = 0x800000;
  bool limitLostMinSize = true;
  int64_t LostMinSize = 0;
  bool UseSystemIcons = false;
};

// The values used while the main window has no options object (tests set
// them); they start at the options' defaults.
extern TModelOptions ModelOptions;

// The current option values: those of the main window's options object, or
// ModelOptions while there is none.
TModelOptions GetModelOptions();
