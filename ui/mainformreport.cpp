// The main window's file-list report: "Prin&t file list..." and
// "Sa&ve file list...". The report's text comes from TFileListReport; here
// the selected folder is checked, the user asked, the progress dialog shown
// and the text handed to the printer or a file.
#include <QPrinter>
#include <ctime>

#include "core/debugbox.h"
#include "core/msgbox.h"
#include "core/statusdlg.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "core/treesink.h"
#include "engine/devices/device.h"
#include "engine/model/customdirectory.h"
#include "engine/model/customdrive.h"
#include "engine/model/filelistreport.h"
#include "ui/filelistprint.h"
#include "ui/forms.h"
#include "ui/mainform.h"
#include "ui/mainformservices.h"

// Gives nullopt both when the selection cannot be reported on and when the writing throws, so the
// callers stop on an empty result without asking why. The folder comes from the node's item; a
// node without an item, or with one that is no directory, ends here before any question is asked.
std::optional<std::vector<std::u16string>> TMainForm::WriteFileListReport() {
  if (!currDrv || TreeLeft->SelectedCount() != 1) return std::nullopt;
  ITreeNode* node = TreeLeft->Selected(0);
  TCustomItem* item = node ? node->Data() : nullptr;
  TCustomDirectory* folder = item ? item->AsDirectory() : nullptr;
  if (!folder) return std::nullopt;
  const bool includeDeleted = IsAtOrBelow(node, NodeDeleted);
  const bool recursive = ShowMessageBox(Translate("Generate full folder structure report (recursive)?"),
                                        Translate("Confirm"), MsgKind::Confirmation, mbYes | mbNo) == mrYes;
  // The window stays disabled while Write works on *currDrv and *folder by reference, so the user
  // cannot switch the drive or the selection meanwhile.
  SetEnabled(false);
  StatusDialog.UpdateInterval = 500;
  StatusDialog.Init(Translate("Generating file list - Please wait..."), u"", u"", u"", u"", false, false, true);
  StatusDialog.Show();
  std::optional<std::vector<std::u16string>> lines;
  try {
    // When Write throws, the assignment does not happen and lines stays nullopt. The exception
    // ends in the handler below, so the window is enabled and the progress dialog hidden on that
    // path too.
    lines = TFileListReport(includeDeleted, recursive, std::time(nullptr), &StatusDialog).Write(*currDrv, *folder);
  } catch (const std::exception& e) {
    DebugOutput(std::string("TMainForm.WriteFileListReport: ") + e.what(), 1);
  }
  SetEnabled(true);
  StatusDialog.Hide();
  return lines;
}

void TMainForm::MenuPrintFileListClick() {
  try {
    // The same test as in WriteFileListReport, made early so that no print dialog opens for a
    // selection that can give no report.
    if (!currDrv || TreeLeft->SelectedCount() != 1) return;
    QPrinter printer(QPrinter::HighResolution);
    // Set before the dialog opens, so landscape is what the user starts from and a choice made
    // there still counts.
    printer.setPageOrientation(QPageLayout::Landscape);
    if (!services_->ChoosePrinter(printer)) return;
    const std::optional<std::vector<std::u16string>> lines = WriteFileListReport();
    if (!lines) return;
    printer.setDocName(QString::fromStdU16String(Translate("$productnameshort$")));
    PrintReportLines(printer, *lines);
  } catch (const std::exception& e) {
    DebugOutput(std::string("TMainForm.MenuPrintFileListClick: ") + e.what(), 1);
  }
}

void TMainForm::MenuSaveFileListClick() {
  try {
    if (!currDrv || TreeLeft->SelectedCount() != 1) return;
    // The path is settled before the report is built: a cancelled dialog or a refused target then
    // costs no walk through the folders. The suggested name comes from the current time.
    const std::string path =
        services_->ChooseSaveFile(Translate("NOTICE: Do NOT save to a drive you wish to recover data from!"),
                                  Translate("Text files (*.txt)|*.TXT|All files|*.*"), u"TXT",
                                  ReportFileDateText(std::time(nullptr)));
    if (path.empty()) return;
    // The report never goes onto the medium being recovered.
    if (currDev && currDev->DestinationOnSource(path)) {
      DebugOutput("TMainForm.MenuSaveFileListClick: " + path + " lies on the device being recovered", 1);
      ShowMessageBox(Translate("Cannot save on the same drive!"), u"", MsgKind::Error);
      return;
    }
    const std::optional<std::vector<std::u16string>> lines = WriteFileListReport();
    if (!lines) return;
    if (!SaveReportLines(path, *lines))
      DebugOutput("TMainForm.MenuSaveFileListClick: cannot write " + path, 1);
  } catch (const std::exception& e) {
    DebugOutput(std::string("TMainForm.MenuSaveFileListClick: ") + e.what(), 1);
  }
}
