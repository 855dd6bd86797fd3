// The main window's wipe command: checks the device and the focused item,
// asks, fills the wipe report around the drive's wipe, shows the report and
// rebuilds both trees.
#include <ctime>
#include <exception>
#include <vector>

#include "core/debugbox.h"
#include "core/msgbox.h"
#include "core/placeholders.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "core/wipereport.h"
#include "engine/devices/localdevice.h"
#include "engine/model/customdrive.h"
#include "engine/model/customitem.h"
#include "ui/mainform.h"

namespace {

// The current date and time as "dd.mm.yyyy  hh.nn".
std::u16string ReportDateText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y  %H.%M", &local);
  return Utf8ToUtf16(text);
}

}  // namespace

void TMainForm::Wipe() {
  DebugOutputTimed("TMainForm.Wipe: entering wipe", 2);
  if (!currDev) return;
  if (!FocusedItem) {
    DebugOutputTimed("TMainForm.Wipe: Done", 2);
    return;
  }
  const auto* local = dynamic_cast<const TLocalDevice*>(currDev);
  if (!local || local->Kind != ldLogicalDrive) {
    ShowMessageBox(Translate("Files/ folders on this device cannot be wiped. Please choose a logical drive in the drive "
                             "selection."),
                   u"", MsgKind::Error);
    DebugOutputTimed(StrFormat("TMainForm.WipeFiles: user selection error: device %s is no local logical device",
                               Utf16ToUtf8(currDev->Name).c_str()),
                     2);
    return;
  }
  TCustomItem* item = FocusedItem->Data();
  if (!item || !(item->AsFile() || item->AsDirectory()) || !item->Drive) {
    DebugOutputTimed("TMainForm.Wipe: Done", 2);
    return;
  }
  if (item->Flags != 0) {
    DebugOutputTimed("TCustomDrive.Wipe: Cannot wipe deleted or lost file: " + Utf16ToUtf8(item->GetName()), 2);
    ShowMessageBox(FillPlaceholders(Translate("Cannot wipe deleted or lost file: %s"), {item->GetName()}), u"",
                   MsgKind::Information);
    DebugOutputTimed("TMainForm.Wipe: Done", 2);
    return;
  }
  TCustomDrive* drive = item->Drive;
  ITreeSink* tree = focusedModel_ == treeLeftModel_ ? TreeLeft : TreeRight;
  std::vector<TCustomItem*> items;
  for (int i = 0; tree && i < tree->SelectedCount(); ++i)
    if (ITreeNode* node = tree->Selected(i)) items.push_back(node->Data());
  // What makes the whole wipe impossible (the drive, or a selection of
  // nothing but deleted and lost items) is said before the user is asked.
  if (const std::u16string refusal = drive->WipeRefusal(items); !refusal.empty()) {
    ShowMessageBox(refusal, u"", MsgKind::Error);
    DebugOutputTimed("TMainForm.Wipe: refused: " + Utf16ToUtf8(refusal), 2);
    DebugOutputTimed("TMainForm.Wipe: Done", 2);
    return;
  }
  SetEnabled(false);
  // The wipe cannot be undone: Enter answers No.
  if (ShowMessageBox(Translate("WARNING: Selected files/folders will be irrecoverable erased. Do you wish to continue?"),
                     u"", MsgKind::Confirmation, mbYes | mbNo | mbDefaultNo) == mrYes) {
    try {
      DebugOutput("TMainForm.Wipe: wipeform.clear", 2);
      if (WipeReport) {
        WipeReport->Clear();
        const std::u16string date = ReportDateText();
        WipeReport->AddLine(
            FillPlaceholders(Translate("$productnamelong$ - Wipe report of drive: \"%s\""), {drive->GetName()}) +
            u" " + date);
        WipeReport->SetReportFileName(Translate("Wipe report") + u" " + date + u".txt");
        WipeReport->AddLine(u"");
        WipeReport->AddLine(
            FillPlaceholders(Translate("( Drive partition offset: %d, Partition sectors: %d, File system: %s, Device: %s )"),
                             {Utf8ToUtf16(std::to_string(drive->PartOfs)), Utf8ToUtf16(std::to_string(drive->PartSectors)),
                              drive->GetFileSystemName(), currDev->Name}));
        WipeReport->AddLine(u"");
      }
      DebugOutput("TMainForm.Wipe: drv.WipeTreeItems", 2);
      // The wipe frees the items it wipes: no row may point to them while it
      // runs (the window still paints).
      ClearTrees();
      drive->WipeItems(items);
      if (WipeReport) {
        WipeReport->AddLine(u"");
        WipeReport->AddLine(Translate("$productnameshort$ - wipe report made by the program; keep it with your records."));
        DebugOutput("TMainForm.Wipe: wipeform.Execute", 2);
        WipeReport->Execute();
      }
      DebugOutput("TMainForm.Wipe: Loadtree", 2);
      RefreshTrees();
    } catch (const std::exception& e) {
      DebugOutput(StrFormat("TMainForm.Wipe: EXCEPTION occured %s", e.what()), 1);
    }
  }
  SetEnabled(true);
  DebugOutputTimed("TMainForm.Wipe: Done", 2);
}
