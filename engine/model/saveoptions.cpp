/*
 * Builds the settings in layers: a copy of SaveOptions, then the program options, then the
 * branding values. The two upper layers do not depend on each other, so either may be absent. The
 * result is a copy, so a setting changed later reaches only code that asks again.
 */
#include "engine/model/saveoptions.h"

#include "core/mainsurface.h"
#include "core/oemini.h"
#include "core/oemkeys.h"
#include "core/oemmain.h"
#include "core/options.h"

TSaveOptions SaveOptions;

TSaveOptions GetSaveOptions() {
  // Starting from the full struct gives each field a value, even one that no later layer sets.
  TSaveOptions options = SaveOptions;
  if (MainForm && MainForm->Options) {
    const TOptions& o = *MainForm->Options;
    options.IgnoreAllErrors = o.IgnoreAllErrors;
    options.AutoRenameDuplicates = o.AutoRenameDuplicates;
    options.allowSavingOnSameDevice = o.allowSavingOnSameDevice;
    options.RecoverOriginalTimeStamps = o.RecoverOriginalTimeStamps;
    options.RecoverOriginalAttributes = o.RecoverOriginalAttributes;
  }
  if (!OEMIni) return options;
  TOEMIni& ini = *OEMIni;
  options.SaveToDeviceTypeMask = ReadOEMKey(ini, oemkeys::SaveToDeviceTypeMask);
  options.DoNotSaveOnExecutionDrive = ReadOEMKey(ini, oemkeys::DoNotSaveOnExecutionDrive);
  options.DefaultSavePath = ReadOEMKey(ini, oemkeys::DefaultSavePath);
  options.ManualFATSelectionForBadFiles = ReadOEMKey(ini, oemkeys::ManualFATSelectionForBadFiles);
  options.EnableEmailRecovery = ReadOEMKey(ini, oemkeys::EnableEmailRecovery);
  options.postvanepath = ReadOEMKey(ini, oemkeys::postvanepath);
  options.u3onlyremovabledrives = ini.u3onlyremovabledrives;
  options.onlyremovabledrives = ini.onlyremovabledrives;
  return options;
}
