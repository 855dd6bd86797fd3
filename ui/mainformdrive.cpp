// Detecting devices and drives, opening the chosen drive, and rebuilding the
// two trees for it. Placeholders until the commands land.
#include "ui/mainform.h"

bool TMainForm::DetectDevicesAndDrives() { return true; }

void TMainForm::OpenChosenDrive() {}

void TMainForm::ClearTrees() {}

void TMainForm::RefreshTrees() {}

void TMainForm::UpdateCommandStates() {}
