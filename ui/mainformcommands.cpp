// The main window's commands that this build carries out; the others are
// present in the menus and on the tool bars, disabled.
#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeView>
#include <string>
#include <vector>

#include "core/debugbox.h"
#include "core/execute.h"
#include "core/help.h"
#include "core/msgbox.h"
#include "core/oemini.h"
#include "core/oemkeys.h"
#include "core/oemmain.h"
#include "core/options.h"
#include "core/pathutil.h"
#include "core/placeholders.h"
#include "core/prompts.h"
#include "core/statusdlg.h"
#include "core/stream.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "core/u3.h"
#include "engine/model/customdrive.h"
#include "engine/model/customfile.h"
#include "engine/model/lostdatasearch.h"
#include "engine/model/modelswitches.h"
#include "platform/folders.h"
#include "ui/filelistview.h"
#include "ui/forms.h"
#include "ui/mainform.h"
#include "ui/mainformservices.h"
#include "ui/picturelabel.h"
#include "ui/treemodel.h"
#include "ui/wizarddialog.h"

// Carries out the menu and button commands of the main window. Handlers check the objects they
// need, return quietly if one is missing, and hand the work to services_, the open drive or a
// dialog. Saving and viewing start from FocusedItem, except in ButtonViewClick, which reads the
// right tree's selection and is also the fallback of MenuViewAsFileClick. Sort and filter commands
// write shared settings first and then have them applied.
void TMainForm::MenuFindClick() {
  DebugOutput("User selected: Find", 1);
  if (!currDrv) return;
  SetEnabled(false);
  if (!services_->ShowFind(currDrv)) SetEnabled(true);
}

void TMainForm::MenuHelpTopicsClick() {
  DebugOutput("User selected: Help topics", 1);
  const std::string page = Translation ? Translation->Info().helppage : TLanguageInfo().helppage;
  OpenHelp(page, OEMIni ? OEMIni->browsercmd : std::string());
}

void TMainForm::SetEmailRecoveryEnabled(bool enabled) { EnableCommand("MenuEmailrecovery", enabled); }

void TMainForm::MenuExitClick() {
  DebugOutput("User selected: Exit", 1);
  close();
}

void TMainForm::MenuOptionsClick() {
  DebugOutput("User selected: Options", 1);
  if (!Options) return;
  // Without a drive there is no FAT copy to choose. OpenChosenDrive takes useFAT only while hasFAT
  // is set, so clearing it keeps an old choice from the next drive.
  if (!currDrv) Options->hasFAT = false;
  if (!Options->Execute()) return;
  ApplyOptions();
  RefreshTrees();
}

void TMainForm::MenuFindLostDataClick() {
  DebugOutput("User selected: Find Lost Data", 1);
  FindLostData(true);
}

// Runs the search on the open drive, then shows the results in the left tree. The later node wins:
// if both folders have entries, the selection ends on NodeOtherLost.
void TMainForm::FindLostData(bool ask) {
  if (!OEMIni || !OEMIni->enableFindLostData || !currDrv) return;
  AskClusterRange = ask;
  LostDataDialog = &StatusDialog;
  // The wizard hears of the end of the search however it ends.
  struct NotifyWizard {
    // Runs after an unsuccessful search, a normal end and an exception alike. The object is
    // declared after the first check, so a call turned away there tells the wizard nothing.
    ~NotifyWizard() {
      if (WizardDialog) WizardDialog->LostDataFound();
    }
  } notifyWizard;
  try {
    if (!RunLostDataSearch(*currDrv)) return;
    // A disabled window cannot take the focus, so it is enabled, and pending events are handled,
    // before a node is selected.
    SetEnabled(true);
    ProcessMessages();
    for (auto [node, folder] : {std::pair{NodeLost, currDrv->LostDir.get()},
                                std::pair{NodeOtherLost, currDrv->OtherLostDir.get()}}) {
      if (!node || !folder) continue;
      ResetTreeLeftNode(node);
      if (folder->ChildCount() == 0) continue;
      SelectTreeLeftNode(node);
      FocusTreeLeft();
      ExpandTreeLeftNode(node);
    }
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TMainForm.FindLostData: EXCEPTION occured %s at address: %p", e.what(),
                          static_cast<const void*>(&e)),
                1);
    SetEnabled(true);
  }
}

// The wizard takes precedence; without it, the welcome dialogs that are switched on are opened,
// one call after the other if both are.
void TMainForm::MenuLaunchWizardClick() {
  DebugOutput("User selected: Wizard", 1);
  if (!OEMIni) return;
  if (OEMIni->enableWizard) {
    LaunchWizard();
    return;
  }
  if (OEMIni->enablePROWelcomeDialog) services_->ShowWelcome();
  if (OEMIni->enableSTDWelcomeDialog) services_->ShowWelcomeStd();
}

void TMainForm::MenuRunUpdateClick() {
  if (OEMLib) OEMLib->RunUpdate();
}

void TMainForm::ImageUpdateBuyClick() {
  if (imageUpdateBuy_->HasPicture()) MenuRunUpdateClick();
}

void TMainForm::MenuWebsitelinkClick() {
  if (!OEMIni) return;
  const std::string website = Utf16ToUtf8(OEMIni->website);
  DebugOutput(StrFormat("User selected: TMainForm.MenuWebsiteLinkClick: product web site %s", website.c_str()), 1);
  LaunchBrowserCommand(OEMIni->browsercmd, website, "TMainForm.MenuWebsiteLinkClick");
}

void TMainForm::ImageLogoClick() {
  if (!OEMIni || !imageLogo_->HasPicture()) return;
  DebugOutput(
      StrFormat("User selected: TMainForm.ImageLogoClick: product web site %s", Utf16ToUtf8(OEMIni->website).c_str()),
      1);
  ExecuteFileW(OEMIni->website, u"", u"", SW_SHOWMAXIMIZED);
}

void TMainForm::MenuEmailrecoveryClick() {
  // No separator is added between the two parts, so one of them has to supply the slash. Without
  // OEMIni the key's built-in default path is used.
  const std::string path =
      programFolder_ + (OEMIni ? std::string(ReadOEMKey(*OEMIni, oemkeys::postvanepath)) : oemkeys::postvanepath.def);
  std::vector<std::u16string> args;
  if (OEMIni && ((IsU3DeviceAvailable() && OEMIni->u3onlyremovabledrives) || OEMIni->onlyremovabledrives))
    args.push_back(u"-showremovableonly");
  args.push_back(u"-lang");
  args.push_back(Utf8ToUtf16(Translation ? Translation->GetLangAbbrev() : "en"));
  std::u16string params;
  // The joined text is for the log, for example "-showremovableonly -lang en"; the program is
  // given the separate arguments.
  for (const std::u16string& arg : args) params += (params.empty() ? u"" : u" ") + arg;
  DebugOutput(StrFormat("TMainForm.MenuEmailrecoveryClick: user has chosen menu item Emailrecovery. Executing "
                        "postvane at %s %s",
                        path.c_str(), Utf16ToUtf8(params).c_str()),
              1);
  // Splits at the last slash: "tools/mail" gives the name "mail" and the folder "tools/". With no
  // slash rfind returns npos, npos + 1 wraps to 0, and the whole path becomes the name with an
  // empty folder.
  const size_t slash = path.rfind('/');
  ExecuteFileArgsW(Utf8ToUtf16(path.substr(slash + 1)), args, Utf8ToUtf16(path.substr(0, slash + 1)), SW_SHOW);
}

// Qt flips a checkable action before it reports the click, so isChecked() is already the new
// state.
void TMainForm::MenuToolbarClick() { toolbar1_->setVisible(Action("MenuToolbar")->isChecked()); }

void TMainForm::MenuStatusbarClick() { statusBar()->setVisible(Action("MenuStatusbar")->isChecked()); }

void TMainForm::ComputeConditionFilter() {
  const std::pair<const char*, uint32_t> items[] = {
      {"MenuCondGood", icGood}, {"MenuCondFair", icFair}, {"MenuCondPoor", icPoor}, {"MenuCondUnknown", icUnknown}};
  // Rebuilt from zero, so an unchecked item loses its bit: with Good and Poor checked the result
  // is icGood | icPoor, with none checked it is 0.
  ConditionFilter = 0;
  for (const auto& [name, bit] : items)
    if (Action(name)->isChecked()) ConditionFilter |= bit;
}

void TMainForm::MenuConditionClick() {
  ComputeConditionFilter();
  ApplyConditionFilter();
}

void TMainForm::MenuLargeIconsClick() {
  SetViewStyle(1);
  treeRightView_->viewport()->update();
}

void TMainForm::MenuSmallIconsClick() {
  SetViewStyle(2);
  treeRightView_->viewport()->update();
}

void TMainForm::MenuArrangeClick() {
  // Each item sets only its own value: a column chosen by a header click
  // stays when the direction is chosen here.
  const QObject* item = sender();
  const std::pair<const char*, int> columns[] = {
      {"MenuArrangebyName", 0}, {"MenuArrangebySize", 1}, {"MenuArangebydate", 2}, {"MenuArrangebytype", 5}};
  for (const auto& [name, column] : columns)
    if (item == Action(name)) SortColumn = column;
  if (item == Action("MenuArrangeAscendingOrder")) SortAscending = true;
  if (item == Action("MenuArrangeDescendingOrder")) SortAscending = false;
  Resort();
}

void TMainForm::MenuSaveToClick() {
  DebugOutput("User selected: Save to", 1);
  SaveData();
}

void TMainForm::SaveData() {
  try {
    TCustomItem* item = FocusedItem ? FocusedItem->Data() : nullptr;
    if (!item || !(item->AsFile() || item->AsDirectory()) || !item->Drive) return;
    // The sink must be the tree the focused item belongs to; a focused model other than the left
    // one counts as the right tree.
    ITreeSink* tree = focusedModel_ == treeLeftModel_ ? TreeLeft : TreeRight;
    item->Drive->SaveTreeItems(*tree);
  } catch (const std::exception& e) {
    DebugOutput(
        StrFormat("TMainForm.SaveData: EXCEPTION occured %s at address: %p", e.what(), static_cast<const void*>(&e)),
        1);
  }
  // Stands after the catch, so the window is enabled again after a failed save as well.
  SetEnabled(true);
}

void TMainForm::MenuSaveAndViewClick() {
  DebugOutput("User selected: Save and View", 1);
  try {
    TCustomItem* item = FocusedItem ? FocusedItem->Data() : nullptr;
    TCustomFile* file = item ? item->AsFile() : nullptr;
    if (!file || !file->Drive) return;
    if (!file->Drive->SelectSaveDirectory(file, file->Size)) return;
    std::string folder = DirSelectDialog.GetDirectory();
    if (folder.empty() || folder.back() != '/') folder += '/';
    // Documents open with the desktop's handler; programs and scripts are
    // saved but never run.
    file->Drive->SaveAndExecute(file, folder);
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TMainForm.MenuSaveAndViewClick: EXCEPTION occured %s at address: %p", e.what(),
                          static_cast<const void*>(&e)),
                1);
  }
}

namespace {

// Files larger than this are shown only after the user agreed.
constexpr int64_t kLargeViewSize = 10485760;

}  // namespace

// Null when nothing has the focus, the node carries no item, or the item is not a file; the view
// commands then do nothing.
TCustomFile* TMainForm::FocusedFile() const {
  TCustomItem* item = FocusedItem ? FocusedItem->Data() : nullptr;
  return item ? item->AsFile() : nullptr;
}

// The limit itself passes without a question: 10485760 bytes are shown at once, 10485761 ask
// first. An answer other than Yes counts as a refusal.
bool TMainForm::ConfirmLargeView(TStream& stream) const {
  if (stream.Size() <= kLargeViewSize) return true;
  const std::u16string text = FillPlaceholders(Translate("File size exceeds %d Bytes. Continue anyway?"),
                                               {Utf8ToUtf16(std::to_string(kLargeViewSize))});
  return ShowMessageBox(text, u"", MsgKind::Confirmation, mbYes | mbNo) == mrYes;
}

// Falls back to ButtonViewClick for mail stores when email recovery is on, for a file without a
// stream and for one the viewer did not show. Refusing a large file ends the command with no
// fallback. The fallback does nothing unless exactly one item is selected in the right tree.
void TMainForm::MenuViewAsFileClick() {
  DebugOutput("TMainForm.MenuViewAsFileClick: user selected - view as File", 1);
  try {
    TCustomFile* file = FocusedFile();
    if (!file) return;
    if (IsMailStoreFile(Utf16ToUtf8(file->Name)) && OEMIni && ReadOEMKey(*OEMIni, oemkeys::EnableEmailRecovery)) {
      ButtonViewClick();
      return;
    }
    bool shown = false;
    {
      // The stream lives only in this block, so it is released before the last fallback works on
      // the same file.
      std::unique_ptr<TStream> stream = file->CreateStream(false);
      if (!stream) {
        ButtonViewClick();
        return;
      }
      if (!ConfirmLargeView(*stream)) return;
      shown = services_->ViewFile(TViewMode::File, *stream, file->Name);
    }
    if (!shown) ButtonViewClick();
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TMainForm.MenuViewAsFileClick: EXCEPTION occured %s at address: %p", e.what(),
                          static_cast<const void*>(&e)),
                1);
  }
}

void TMainForm::MenuViewAsTextClick() {
  DebugOutput("User selected: View as Text", 1);
  try {
    TCustomFile* file = FocusedFile();
    if (!file) return;
    std::unique_ptr<TStream> stream = file->CreateStream(false);
    if (!stream || !ConfirmLargeView(*stream)) return;
    services_->ViewFile(TViewMode::Text, *stream, file->Name);
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TMainForm.MenuViewAsTextClick: EXCEPTION occured %s", e.what()), 1);
  }
}

// Does not ask about large files, as the text and file views do.
void TMainForm::MenuViewAsHexClick() {
  DebugOutput("User selected: View as Hex", 1);
  try {
    TCustomFile* file = FocusedFile();
    if (!file) return;
    std::unique_ptr<TStream> stream = file->CreateStream(false);
    if (!stream) return;
    services_->ViewFile(TViewMode::Hex, *stream, file->Name);
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TMainForm.MenuViewAsHexClick: EXCEPTION occured %s", e.what()), 1);
  }
}

void TMainForm::ButtonViewClick() {
  DebugOutput("User selected: Button View", 1);
  try {
    if (TreeRight->SelectedCount() != 1) return;
    TCustomItem* item = TreeRight->Selected(0)->Data();
    TCustomFile* file = item ? item->AsFile() : nullptr;
    if (!file || !file->Drive) return;
    // The copy goes to a private temporary folder, so the user is not asked for one here; without
    // such a folder nothing is saved.
    const std::string folder = PrivateTempFolder();
    if (folder.empty()) return;
    // Documents open with the desktop's handler; programs and scripts are
    // saved but never run.
    file->Drive->SaveAndExecute(file, folder + "/");
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TMainForm.ButtonViewClick: EXCEPTION occured %s", e.what()), 1);
  }
}

void TMainForm::MenuSelectAllClick() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  SetEnabled(false);
  {
    TTreeUpdate update(*treeRightModel_);
    treeRightView_->selectAll();
  }
  QApplication::restoreOverrideCursor();
  SetEnabled(true);
  // The item commands depend on the selected counts, so their states are computed after the
  // selection has changed.
  UpdateCommandStates();
  UpdateStatusBar();
}

void TMainForm::MenuInvertselectionClick() {
  DebugOutput("User selected: Invert selection", 1);
  const int rows = treeRightModel_->rowCount();
  // With no rows the last index would be row -1, so there is no range to build.
  if (rows == 0) return;
  // One range from the first cell to the last, toggled in one step: of four rows with 0 and 2
  // selected, 1 and 3 are selected afterwards.
  const QItemSelection all(treeRightModel_->index(0, 0),
                           treeRightModel_->index(rows - 1, treeRightModel_->columnCount() - 1));
  treeRightView_->selectionModel()->select(all, QItemSelectionModel::Toggle);
}
