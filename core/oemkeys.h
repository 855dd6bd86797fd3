// The branding keys that are read on demand, each with its section and the
// default its readers use, so that every reader agrees on them. Read them
// with ReadOEMKey. Keys whose default is "the control's current setting"
// are read with ReadOEMKeyOr and the control's setting.
#pragma once

#include <cstdint>

#include "core/oeminterfaces.h"

struct TOEMStringKey {
  const char* section;
  const char* key;
  const char* def;
};
struct TOEMIntKey {
  const char* section;
  const char* key;
  int32_t def;
};
struct TOEMBoolKey {
  const char* section;
  const char* key;
  bool def;
};

namespace oemkeys {

inline constexpr const char* kMain = "main";
inline constexpr const char* kLibSpecific = "libspecific";

// Binding and start-up.
inline constexpr TOEMStringKey oemlibname{kMain, "oemlibname", ""};
inline constexpr TOEMBoolKey enableDebugBox{kMain, "enableDebugBox", false};

// User settings store.
inline constexpr TOEMBoolKey redirectRegistryToDisk{kMain, "redirectRegistryToDisk", false};
inline constexpr TOEMStringKey redirectionRegIniFile{kMain, "redirectionRegIniFile", "%homedir%\\reg.ini"};
inline constexpr TOEMStringKey regResetFile{kMain, "regResetFile", "regreset.ini"};

// Main window.
inline constexpr TOEMBoolKey ShowPrintFileListMenu{kMain, "ShowPrintFileListMenu", true};
inline constexpr TOEMBoolKey ShowMenuWebsitelink{kMain, "ShowMenuWebsitelink", true};
inline constexpr TOEMBoolKey MaximizeMainWindow{kMain, "MaximizeMainWindow", false};
inline constexpr TOEMIntKey defaultlanguagebaseid{kMain, "defaultlanguagebaseid", 0};
inline constexpr TOEMBoolKey ImageUpdateBuyTransparent{kMain, "ImageUpdateBuyTransparent", false};
inline constexpr TOEMBoolKey ImageUpdateBuyNoAction{kMain, "ImageUpdateBuyNoAction", false};
// Defaults: the control's current setting.
inline constexpr TOEMIntKey maintreebackgroundcolor{kMain, "maintreebackgroundcolor", 0};
inline constexpr TOEMIntKey maintreefontcolor{kMain, "maintreefontcolor", 0};
inline constexpr TOEMIntKey mainbuttonscolor{kMain, "mainbuttonscolor", 0};
inline constexpr TOEMIntKey mainbuttonsfontcolor{kMain, "mainbuttonsfontcolor", 0};
inline constexpr TOEMBoolKey lefttoolbarxpthemes{kMain, "lefttoolbarxpthemes", false};
inline constexpr TOEMBoolKey toolbar1xpthemes{kMain, "toolbar1xpthemes", false};
inline constexpr TOEMBoolKey maintreexpthemes{kMain, "maintreexpthemes", false};
inline constexpr TOEMBoolKey mainbuttonsxpthemes{kMain, "mainbuttonsxpthemes", false};
inline constexpr TOEMBoolKey mainbuttonstransparency{kMain, "mainbuttonstransparency", false};

// Mail-store reader.
inline constexpr TOEMBoolKey EnableEmailRecovery{kMain, "EnableEmailRecovery", false};
inline constexpr TOEMStringKey postvanepath{kMain, "postvanepath", "postvane"};

// Shutdown.
inline constexpr TOEMBoolKey ShowShutdownDialog{kMain, "ShowShutdownDialog", false};
// The commands the exit dialog starts: a program and its arguments separated
// by blanks, started without a shell.
inline constexpr TOEMStringKey RebootCommand{kMain, "RebootCommand", "systemctl reboot"};
inline constexpr TOEMStringKey ShutdownCommand{kMain, "ShutdownCommand", "systemctl poweroff"};

// Saving.
inline constexpr TOEMStringKey DefaultSavePath{kMain, "DefaultSavePath", ""};
inline constexpr TOEMIntKey SaveToDeviceTypeMask{kMain, "SaveToDeviceTypeMask", 255};
inline constexpr TOEMBoolKey DoNotSaveOnExecutionDrive{kMain, "DoNotSaveOnExecutionDrive", false};
inline constexpr TOEMBoolKey ManualFATSelectionForBadFiles{kMain, "ManualFATSelectionForBadFiles", false};

// Splash window and about dialog.
inline constexpr TOEMIntKey splashProgressBarColor{kMain, "splashProgressBarColor", 0xFFFFFF};
inline constexpr TOEMBoolKey AboutDialogWebsiteNoAction{kMain, "AboutDialogWebsiteNoAction", false};

// Read by the branding library. The library's own default for the library
// name is "oem.dll".
inline constexpr TOEMStringKey oemlibnameInLibrary{kMain, "oemlibname", "oem.dll"};
inline constexpr TOEMStringKey updateurl{kLibSpecific, "updateurl", ""};
inline constexpr TOEMBoolKey runUpdateURLAsHiddenProcess{kLibSpecific, "runUpdateURLAsHiddenProcess", false};

}  // namespace oemkeys

// Reads through the settings interface, as the library does.
inline const char* ReadOEMKey(TOEMIniabstract& ini, const TOEMStringKey& k) {
  return ini.ReadString(k.section, k.key, k.def);
}
inline int32_t ReadOEMKey(TOEMIniabstract& ini, const TOEMIntKey& k) { return ini.ReadInteger(k.section, k.key, k.def); }
inline bool ReadOEMKey(TOEMIniabstract& ini, const TOEMBoolKey& k) { return ini.ReadBool(k.section, k.key, k.def); }
// The same with the caller's default (the control's current setting).
inline int32_t ReadOEMKeyOr(TOEMIniabstract& ini, const TOEMIntKey& k, int32_t def) {
  return ini.ReadInteger(k.section, k.key, def);
}
inline bool ReadOEMKeyOr(TOEMIniabstract& ini, const TOEMBoolKey& k, bool def) {
  return ini.ReadBool(k.section, k.key, def);
}
