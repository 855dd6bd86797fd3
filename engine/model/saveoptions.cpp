#include "engine/model/saveoptions.h"

#include "core/oemini.h"
#include "core/oemkeys.h"
#include "core/oemmain.h"

TSaveOptions SaveOptions;

TSaveOptions GetSaveOptions() {
  TSaveOptions options = SaveOptions;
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
