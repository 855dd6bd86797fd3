// The drive dialog's "&Bad sector management".
#include "engine/model/customdrive.h"
#include "ui/badsectorwindow.h"
#include "ui/drivedialog.h"

void TDriveDlg::MenuBadSecClick() {
  TDevice* device = nullptr;
  if (LogicalTab()) {
    if (TCustomDrive* drive = SelectedDrive()) device = drive->Device;
  } else {
    device = SelectedDevice();
  }
  if (!device || !BadSecDialog) return;
  BadSecDialog->SetDevice(device);
  BadSecDialog->Execute();
  // BadSecDialog lives on after this call, so the borrowed device is taken back from it; a later
  // rescan empties the device list.
  BadSecDialog->SetDevice(nullptr);
}
