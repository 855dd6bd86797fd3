// Detecting devices and drives, opening the chosen drive, rebuilding the two
// trees for it, and the item commands' states that follow the selection.
#include <QAction>
#include <QApplication>
#include <QToolButton>
#include <QTreeView>
#include <exception>

#include "core/debugbox.h"
#include "core/options.h"
#include "core/placeholders.h"
#include "core/statusdlg.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "engine/devices/devicelist.h"
#include "engine/devices/devicetexts.h"
#include "engine/fat/fatdrive.h"
#include "engine/ntfs/ntfsdrive.h"
#include "engine/model/drivelist.h"
#include "engine/model/modelswitches.h"
#include "engine/model/sessionfile.h"
#include "ui/filelistview.h"
#include "ui/forms.h"
#include "ui/mainform.h"
#include "ui/mainformservices.h"
#include "ui/qstringconv.h"
#include "ui/treemodel.h"
#include "ui/welcomedialog.h"
#include "ui/welcomedialogstd.h"
#include "ui/wizarddialog.h"

void TMainForm::MenuDriveClick() {
  DebugOutput("User selected: Open Drive", 1);
  bool detected = true;
  if (!DevicesDetected) {
    DevicesDetected = true;
    detected = DetectDevicesAndDrives();
  }
  if (!detected) {
    raise();
    activateWindow();
    SetEnabled(true);
    return;
  }
  SetEnabled(false);
  // The wizard shows the drive dialog without its lost-drive panel.
  const bool wizard = WizardDialog && WizardDialog->wizardactive();
  if (!services_->ShowDriveDialog(!wizard)) SetEnabled(true);
}

bool TMainForm::DetectDevicesAndDrives() {
  if (!DeviceList || !DriveList) return false;
  // The trees must not keep items of the drives about to be freed, and a
  // window without a drive offers no drive commands.
  const bool browsing = currDrv != nullptr;
  ForgetCurrentDrive();
  if (browsing) SetBrowseState(1);
  DriveList->Clear();
  DeviceList->Clear();
  const std::u16string wait = Translate("Please wait...");
  StatusDialog.Init(Translate("Scanning devices"), u"", wait, u"", u"", false, false, true);
  StatusDialog.Show();
  ProcessMessages();
  try {
    DeviceList->DetectDevices(&StatusDialog);
    if (!StatusDialog.Cancel) {
      StatusDialog.SetTexts(Translate("Scanning drives"), u"", wait, u"", u"");
      for (int i = 0; i < DeviceList->Count(); ++i) {
        TDevice* device = DeviceList->Items(i);
        StatusDialog.SetTexts(Translate("Scanning drives"),
                              FillPlaceholders(Translate("On device: %s"), {DeviceList->GetDeviceName(i, false)}), wait,
                              u"", u"");
        ProcessMessages();
        if (StatusDialog.Cancel) break;
        if (device->DeviceFlagA) DriveList->DetectDrives(device);
      }
      DriveList->dump();
    }
  } catch (const std::exception& e) {
    DebugException("TMainForm.DetectDevicesAndDrives", e);
  }
  const bool cancelled = StatusDialog.Cancel;
  StatusDialog.Hide();
  return !cancelled;
}

void TMainForm::OpenChosenDrive() {
  try {
    ClearTrees();
    currDrv = services_->ChosenDrive();
    if (!currDrv) {
      currDev = nullptr;
      return;
    }
    currDev = currDrv->Device;
    // A drive of a session whose device is not here shows its stored tree;
    // the user learns at once that nothing of it can be read.
    RefuseDriveWithoutDevice(*currDrv);
    if (auto* fat = dynamic_cast<TFATdrive*>(currDrv); fat && Options) {
      // The FAT choice is the user's only when the options were filled for a
      // FAT drive, and only a copy the volume has; otherwise the drive keeps
      // the copy its mount chose (0 would read every chain as consecutive
      // clusters).
      if (Options->hasFAT && Options->useFAT <= fat->BootSector.NumFATs()) fat->FATCopy = Options->useFAT;
      fat->SkipBadClusters = Options->skipBadClus ? 1 : 0;
    }
    if (auto* ntfs = AsNTFSDrive(currDrv); ntfs && Options) ntfs->SkipBadClusters = Options->skipBadClus ? 1 : 0;
    treeLeftModel_->SetColumnTitle(0, Translate("Folders"));
    DebugOutput(
        StrFormat("==> drive selected: %s, PartOfs: %lld, PartSectors: %lld, device: %s",
                  Utf16ToUtf8(currDrv->GetName()).c_str(), static_cast<long long>(currDrv->PartOfs),
                  static_cast<long long>(currDrv->PartSectors), currDev ? Utf16ToUtf8(currDev->Name).c_str() : ""),
        1);
    SetBrowseState(2);
    setWindowTitle(ToQString(captionText_ + u" - " + currDrv->GetName()));
    DebugOutputTimed("Building tree", 1);
    RefreshTrees();
    DebugOutputTimed("Activating wizard", 1);
    if (WizardDialog) WizardDialog->DriveOpened();
    if (WelcomeDialog) WelcomeDialog->RunSelectedAction();
    if (WelcomeDialogStd) WelcomeDialogStd->RunSelectedAction();
    raise();
    activateWindow();
    if (WizardDialog && WizardDialog->wizardactive()) WizardDialog->raise();
  } catch (const std::exception& e) {
    DebugException("TMainForm.OpenChosenDrive", e);
  }
}

void TMainForm::ClearTrees() {
  try {
    FocusedItem = nullptr;
    treeLeftView_->selectionModel()->clearSelection();
    TreeRight->Clear();
    TreeLeft->Clear();
    // The nodes went with the tree; the drive sets them again when it fills it.
    NodeRoot = NodeDeleted = NodeLost = NodeOtherLost = NodeSearched = nullptr;
  } catch (const std::exception& e) {
    DebugException("TMainForm.ClearTrees", e);
  }
}

void TMainForm::AddDriveToTreeLeft() {
  if (!currDrv) return;
  TreeRight->Clear();
  SortColumn = 0;
  DebugOutput("TMainForm.AddDriveToTreeLeft: currDrv.AddTreeHeaderSections", 1);
  TreeRight->ClearColumns();
  currDrv->AddTreeHeaderSections();
  SortAscending = true;
  treeLeftView_->selectionModel()->clearSelection();
  TreeLeft->Clear();
  StatusDialog.Init(Translate("Retrieving existing files & directories"), u"", Translate("Please wait..."), u"", u"",
                    true, false, false);
  StatusDialog.Show();
  ProcessMessages();
  DebugOutput("TMainForm.AddDriveToTreeLeft: currDrv.AddDriveToTreeLeft", 1);
  DirReadIncludeDeleted = false;
  DirReadOnlyDeleted = true;
  ForEachRecursive = false;
  try {
    currDrv->AddDriveToTreeLeft();
  } catch (const std::exception& e) {
    DebugException("TMainForm.AddDriveToTreeLeft", e);
  }
  for (ITreeNode* node : {NodeRoot, NodeDeleted, NodeLost, NodeOtherLost, NodeSearched})
    if (node) treeLeftView_->collapse(treeLeftModel_->IndexOf(node));
  StatusDialog.Hide();
  if (TreeLeft->TopCount() > 0) SelectTreeLeftNode(TreeLeft->Top(0));
}

void TMainForm::RefreshTrees() {
  if (!currDrv) {
    SetEnabled(true);
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  SetEnabled(false);
  try {
    ClearTrees();
    // The folder is shown once below, not by each selection on the way.
    showingFolder_ = true;
    AddDriveToTreeLeft();
    SelectTreeLeftNode(NodeRoot);
    showingFolder_ = false;
    if (TreeLeft->SelectedCount() == 1) {
      if (TCustomItem* item = TreeLeft->Selected(0)->Data()) ShowFolder(item->AsDirectory());
    }
    UpdateStatusBar();
  } catch (const std::exception& e) {
    DebugException("TMainForm.RefreshTrees", e);
  }
  showingFolder_ = false;
  SetEnabled(true);
  QApplication::restoreOverrideCursor();
  UpdateCommandStates();
}

void TMainForm::UpdateCommandStates() {
  static constexpr const char* kItemCommands[] = {
      "PopupSaveTo",     "PopupSaveAndView", "PopupViewAsText", "PopupViewAsHex",  "PopupView",
      "PopupProperties", "PopupRename",      "MenuSaveTo",      "MenuRename",      "MenuProperties",
      "MenuViewAsHex",   "MenuViewAsText",   "MenuViewAsFile",  "MenuSaveAndView", "PopupWipe"};
  for (const char* name : kItemCommands) EnableCommand(name, false);
  for (QToolButton* button : {buttonSaveTo_, buttonView_, buttonWipe_}) EnableButton(button, false);
  if (WizardDialog) WizardDialog->EnableSaveButtons(false);
  if (TreeLeft->SelectedCount() == 0 && TreeRight->SelectedCount() == 0) return;
  EnableCommand("PopupSaveTo", true);
  EnableCommand("MenuSaveTo", true);
  EnableButton(buttonSaveTo_, true);
  EnableButton(buttonView_, true);
  if (WizardDialog) WizardDialog->EnableSaveButtons(true);
  // A CD or DVD (and an .iso image, which is one) cannot be written.
  const bool canWipe = !(currDev && currDev->DeviceType == dtCDROM);
  EnableButton(buttonWipe_, canWipe);
  EnableCommand("PopupWipe", canWipe);
  if (TreeLeft->SelectedCount() > 0 && TreeLeft->Selected(0)->Parent()) EnableButton(buttonParentDir_, true);
  if (!FocusedItem || !focusedModel_ || focusedModel_->SelectedCount() != 1) return;
  for (const char* name : {"MenuProperties", "MenuRename", "PopupProperties", "PopupRename"}) EnableCommand(name, true);
  TCustomItem* item = FocusedItem->Data();
  if (!item || !item->AsFile()) return;
  for (const char* name : {"MenuViewAsHex", "MenuViewAsText", "MenuViewAsFile", "MenuSaveAndView", "PopupViewAsHex",
                           "PopupViewAsText", "PopupView", "PopupSaveAndView"})
    EnableCommand(name, true);
}
