// The main window's information commands: the properties of the focused
// item, the drive and system information and the about box.
#include <exception>

#include "core/debugbox.h"
#include "core/strformat.h"
#include "engine/model/customitem.h"
#include "ui/itemproperties.h"
#include "ui/mainform.h"
#include "ui/mainformservices.h"

void TMainForm::MenuPropertiesClick() {
  DebugOutput("TMainForm.MenuPropertiesClick - User selected: Properties", 1);
  try {
    ITreeNode* node = FocusedItem;
    TCustomItem* item = node ? node->Data() : nullptr;
    if (!item) return;
    TItemProperties values;
    if (!ReadItemProperties(*item, values)) return;
    if (!services_->EditProperties(values)) return;
    // The dialog is modal; the node may not have survived it.
    if (FocusedItem != node || node->Data() != item) return;
    WriteItemProperties(*item, values);
    item->UpdateTreeItem(*node);
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TMainForm.MenuPropertiesClick: EXCEPTION occured %s", e.what()), 1);
  }
}

void TMainForm::MenuDrvInfoClick() {
  DebugOutput("User selected: Drive Info", 1);
  if (currDev) services_->ShowDeviceInfo(currDev);
}

void TMainForm::MenuSysInfoClick() {
  DebugOutput("User selected: System Info", 1);
  services_->ShowSystemInfo();
}

void TMainForm::MenuAboutClick() {
  DebugOutput("User selected: About", 1);
  services_->ShowAbout();
}
