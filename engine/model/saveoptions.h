// The settings that saving reads: five program options and the branding
// values of saving and of the mail-store reader. They are read through
// GetSaveOptions, the one place that knows where they live.
#pragma once

#include <cstdint>
#include <string>

struct TSaveOptions {
  // Program options.
  bool IgnoreAllErrors = true;
  bool AutoRenameDuplicates = true;
  bool allowSavingOnSameDevice = false;
  bool RecoverOriginalTimeStamps = true;
  bool RecoverOriginalAttributes = false;
  // Branding keys of [main] and branding values.
  int32_t SaveToDeviceTypeMask = 255;
  bool DoNotSaveOnExecutionDrive = false;
  std::string DefaultSavePath;
  bool ManualFATSelectionForBadFiles = false;
  bool EnableEmailRecovery = false;
  std::string postvanepath = "postvane";
  bool u3onlyremovabledrives = true;
  bool onlyremovabledrives = false;
};

// The program options used while the main window has no options object, and
// the branding values used while no branding settings are loaded (tests set
// them); they start at their defaults.
extern TSaveOptions SaveOptions;

// The current values: the program options from the main window's options
// object (from SaveOptions while there is none), the branding
// values from the branding settings when they are loaded, else from
// SaveOptions.
TSaveOptions GetSaveOptions();
