// The main window's life: creation, caption, the two browse states, the
// options, the memory display, resizing, closing and destruction. The look
// is in mainformlayout.cpp and mainformbranding.cpp, the first activation in
// mainformactivate.cpp, the commands in mainformcommands.cpp and the trees in
// mainformtrees.cpp.
#include "ui/mainform.h"

#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLayoutItem>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <exception>

#include "core/debugbox.h"
#include "core/msgbox.h"
#include "core/numbertext.h"
#include "core/oemini.h"
#include "core/oemkeys.h"
#include "core/oemmain.h"
#include "core/options.h"
#include "core/placeholders.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "engine/devices/devicelist.h"
#include "engine/devices/readaheadcache.h"
#include "engine/devices/sectorio.h"
#include "engine/diskio/ldiskio.h"
#include "engine/diskio/pdiskio.h"
#include "engine/model/drivelist.h"
#include "engine/rawscan/filesigdatabase.h"
#include "platform/progpath.h"
#include "ui/brandingpicture.h"
#include "ui/captionpanel.h"
#include "ui/datamodule.h"
#include "ui/exitdialog.h"
#include "ui/filelistview.h"
#include "ui/forms.h"
#include "ui/imagelist.h"
#include "ui/mainformservices.h"
#include "ui/memoryusage.h"
#include "ui/picturelabel.h"
#include "ui/qstringconv.h"
#include "ui/tcolor.h"
#include "ui/treemodel.h"

namespace {

// The date and time of log lines that say when something happened.
std::string NowText() { return ShortDateText() + " " + LongTimeText(); }

}  // namespace

// Both constructors build the window first and then run FormCreate, because the creation steps
// already touch views, pages and commands. FormCreate fills the global objects Options,
// DeviceList, DriveList and FileSigDB, which the destructor deletes again. Commands and buttons
// carry a flag telling whether this build carries them out; EnableCommand and EnableButton combine
// it with the caller's wish, so SetBrowseState can ask for a state without knowing the build. The
// rest of the start waits until the first show or activation event queues FormActivate.
TMainForm::TMainForm(QWidget* parent) : TMainForm(ProgramFolder(), parent) {}

TMainForm::TMainForm(const std::string& programFolder, QWidget* parent)
    : QMainWindow(parent),
      programFolder_(programFolder),
      programServices_(std::make_unique<TProgramServices>()),
      imageListSmallFolders_(new TImageList(this)),
      imageListLargeFolders_(new TImageList(this)) {
  // File names are appended to this folder by plain concatenation, so the slash must be there:
  // "/opt/rec" becomes "/opt/rec/", and later "/opt/rec/lif". An empty folder stays empty instead
  // of turning into the root folder.
  if (!programFolder_.empty() && programFolder_.back() != '/') programFolder_ += '/';
  services_ = programServices_.get();
  BuildWindow();
  FormCreate();
}

TMainForm::~TMainForm() {
  // FormDestroy: nothing may reach the window while its objects go.
  if (MainForm == static_cast<TMainFormSurface*>(this)) MainForm = nullptr;
  // The comparison leaves the global alone when it already points to another window.
  if (MainWindow == this) MainWindow = nullptr;
  // Runs while both lists still exist. The drives then go before the devices, and each pointer is
  // cleared right after its delete, so later null tests see that the object is gone.
  ForgetCurrentDrive();
  delete DriveList;
  DriveList = nullptr;
  delete DeviceList;
  DeviceList = nullptr;
  delete FileSigDB;
  FileSigDB = nullptr;
  delete Options;
  Options = nullptr;
  TreeLeft = nullptr;
  TreeRight = nullptr;
}

// The order counts: ViewStyle is set before ApplyOptions passes it on, and Options must exist
// before ResetOptions uses it. An exception is logged and skips the remaining steps, yet the
// constructor still completes; code that runs later therefore has to test these globals for null.
void TMainForm::FormCreate() {
  try {
    ViewStyle = 2;
    LoadTreeImages();
    Options = new TOptions();
    ResetOptions();
    ApplyOptions();
    LogStart();
    DeviceList = new TDeviceList;
    DriveList = new TDriveList;
    DevicesDetected = false;
    Editing = false;
    activated_ = false;
    SetBrowseState(1);
    // Without OEMIni all four conditions start checked; otherwise the branding's default decides
    // for each. The names must already be registered, since Action returns nullptr for an unknown
    // one. The filter is computed after the loop, when all four checks stand.
    for (auto [name, on] : {std::pair{"MenuCondGood", !OEMIni || OEMIni->defaultMenuCondGood},
                            std::pair{"MenuCondFair", !OEMIni || OEMIni->defaultMenuCondFair},
                            std::pair{"MenuCondPoor", !OEMIni || OEMIni->defaultMenuCondPoor},
                            std::pair{"MenuCondUnknown", !OEMIni || OEMIni->defaultMenuCondUnknown}})
      Action(name)->setChecked(on);
    ComputeConditionFilter();
    LoadSignaturesAndLanguages();
    ApplyBranding();
    DebugOutput("Exiting TMainForm.Formcreate", 1);
  } catch (const std::exception& e) {
    DebugException("TMainForm.FormCreate", e);
  }
}

// Each kind names two pictures: "file" stands for smfile.bmp in the small list and lgfile.bmp in
// the large one. Both lists get their pictures in the same order of kinds.
void TMainForm::LoadTreeImages() {
  for (const char* kind : {"file", "filedel", "filefound", "folder", "folderdel", "folderfound", "folderopen",
                           "folderopendel", "recycle"}) {
    AssignBrandingPicture(("sm" + std::string(kind) + ".bmp").c_str(), imageListSmallFolders_);
    AssignBrandingPicture(("lg" + std::string(kind) + ".bmp").c_str(), imageListLargeFolders_);
  }
  if (DataModule1) DataModule1->LoadSheetAndDriveImages();
}

// Has its own try block so that a failure here is only logged and FormCreate still goes on to
// ApplyOptions.
void TMainForm::ResetOptions() {
  try {
    if (!Options->LoadOrReset(programFolder_)) return;
    // The file was found; it is still there when it could not be deleted.
    const std::string name = OEMIni ? ReadOEMKey(*OEMIni, oemkeys::regResetFile) : oemkeys::regResetFile.def;
    const std::string path = programFolder_ + name;
    // F_OK asks only whether the file exists. A nonzero result means it is gone, which is the
    // normal end; the message below is for a file that stayed and would be found again at the next
    // start.
    if (::access(path.c_str(), F_OK) != 0) return;
    DebugOutput(StrFormat("TMainform.Formcreate: Could not remove regResetFile=%s", path.c_str()), 1);
    ShowMessageBox(FillPlaceholders(Translate("Could not remove the registry reset flag file after the last software "
                                              "update. Please remove the file %s manually. "),
                                    {Utf8ToUtf16(path)}),
                   Translate("Information"), MsgKind::Information);
  } catch (const std::exception& e) {
    DebugException("TMainForm.FormCreate", e);
  }
}

// FileName has to be set before Reload, and sorting and indexing follow once the entries are
// loaded. The log line before each step shows in which one a slow or failed start got stuck.
void TMainForm::LoadSignaturesAndLanguages() {
  FileSigDB = new TFileSigDataBase;
  FileSigDB->FileName = programFolder_ + (OEMIni ? OEMIni->filesigdb : std::string());
  DebugOutputTimed(StrFormat("Loading file signature database %s...", FileSigDB->FileName.c_str()), 1);
  FileSigDB->Reload();
  DebugOutputTimed("Sorting file signature database...", 1);
  FileSigDB->SortAndIndex();
  DebugOutputTimed("reading language infos...", 1);
  if (Translation) Translation->ReadLanguageInfos(programFolder_ + "lif");
  DebugOutputTimed("done...", 1);
}

void TMainForm::ProcessMessages() { pump_.ProcessMessages(); }

void TMainForm::SetEnabled(bool enabled) { setEnabled(enabled); }

bool TMainForm::Enabled() const { return isEnabled(); }

// The window's own services object stays alive while a replacement is in use, so nullptr can
// switch back to it at any time.
void TMainForm::SetServices(IMainFormServices* services) {
  services_ = services ? services : programServices_.get();
}

// ---------------------------------------------------------------------------
// Caption and states

void TMainForm::UpdateCaption() {
  // Name "Recover", version "3.0", addition "Demo" and build "12" give "Recover 3.0 - Demo  (12)".
  // Parts that are switched off stay empty, but the space after the name is added in any case.
  std::u16string version, name, additional, build;
  if (OEMIni) {
    if (OEMIni->showVersionInTitleBar) version = Utf8ToUtf16(OEMIni->version);
    name = OEMIni->productnamelong;
    additional = OEMIni->productadditional;
    // Translate takes its key as UTF-8, hence the conversion. Version and build are never
    // translated.
    if (OEMIni->TranslateCaption) {
      name = Translate(Utf16ToUtf8(name));
      additional = Translate(Utf16ToUtf8(additional));
    }
    if (OEMIni->showBuildInTitleBar) build = u"  (" + Utf8ToUtf16(OEMIni->build) + u")";
  }
  captionText_ = name + u" " + version;
  if (!additional.empty()) captionText_ += u" - " + additional;
  captionText_ += build;
  setWindowTitle(ToQString(captionText_));
  // The caption is built here, so a later walk over the window must not put
  // an older English caption back.
  setProperty("englishTitle", QVariant());
  QGuiApplication::setApplicationDisplayName(ToQString(captionText_));
}

QAction* TMainForm::Action(const char* name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : it->second.action;
}

// Asking for true is not enough: a command with built false stays disabled. Unknown names are
// ignored.
void TMainForm::EnableCommand(const char* name, bool enabled) {
  auto it = commands_.find(name);
  if (it != commands_.end()) it->second.action->setEnabled(enabled && it->second.built);
}

void TMainForm::HideCommand(const char* name) {
  if (QAction* action = Action(name)) action->setVisible(false);
}

// The map lookup adds a false entry for a button that was never registered, so such a button stays
// disabled.
void TMainForm::EnableButton(QToolButton* button, bool enabled) { button->setEnabled(enabled && buttonBuilt_[button]); }

// Works from a clean slate: every command not marked keep is disabled first, then the ones valid
// in both states come back, then those that need a drive. Any state other than 1 is treated as
// browsing.
void TMainForm::SetBrowseState(int state) {
  State = state;
  for (auto& [name, command] : commands_)
    if (!command.keep) command.action->setEnabled(false);
  for (const char* name : {"MenuExit", "MenuDrive", "MenuViewAs", "MenuOptions", "MenuSysInfo"})
    EnableCommand(name, true);
  EnableButton(buttonOpenDrive_, true);
  EnableButton(buttonHelp_, true);
  static constexpr const char* kDriveCommands[] = {"MenuSelectAll", "MenuInvertselection", "MenuFindLostData",
                                                   "MenuDrvInfo",   "MenuFind",            "MenuSaveFileList",
                                                   "MenuPrintFileList"};
  if (state == 1) {
    notebook1_->setCurrentWidget(dummyPage_);
    for (QToolButton* b : {buttonFind_, buttonSaveTo_, buttonParentDir_, buttonWipe_, buttonFindLostData_, buttonView_})
      EnableButton(b, false);
    EnableCommand("PopupWipe", false);
    for (const char* name : kDriveCommands) EnableCommand(name, false);
    // Puts the plain caption back, whatever title was shown while a drive was open.
    setWindowTitle(ToQString(captionText_));
  } else {
    // The parent folder, view, save and wipe buttons are not touched in this state; they keep what
    // they had.
    notebook1_->setCurrentWidget(browserPage_);
    for (const char* name : kDriveCommands) EnableCommand(name, true);
    EnableButton(buttonFind_, true);
    EnableButton(buttonFindLostData_, true);
  }
}

// ---------------------------------------------------------------------------
// Options

void TMainForm::ApplyOptions() {
  if (!Options) return;
  QFont font(QString::fromStdString(Options->FileListFont.Name));
  // Qt accepts only point sizes above zero, so a size of 0 or less keeps the default size.
  if (Options->FileListFont.Size > 0) font.setPointSize(Options->FileListFont.Size);
  const QColor colour = ToQColor(Options->FileListFont.Color);
  for (QAbstractItemView* view : TreeViews()) {
    view->setFont(font);
    // An invalid colour leaves the palette as it is, including a colour set by an earlier call.
    // Changing a copy of the view's palette keeps its other colours.
    if (colour.isValid()) {
      QPalette palette = view->palette();
      palette.setColor(QPalette::Text, colour);
      view->setPalette(palette);
    }
  }
  SetViewStyle(ViewStyle);
  // Item views paint on their viewport, so the repaint is requested there and not on the view
  // itself.
  treeLeftView_->viewport()->update();
  treeRightView_->viewport()->update();
  // The disk objects may not exist; their switches are then left out of this call.
  if (LDiskIO) LDiskIO->UseINT25 = Options->UseINT25 ? 1 : 0;
  if (PDiskIO) {
    PDiskIO->UseINT13 = Options->UseINT13 ? 1 : 0;
    PDiskIO->UseINT13EXT = Options->UseINT13Ext ? 1 : 0;
  }
  ReadAheadCacheEnabled = Options->EnableCache;
  // EnableWinErrorMsg switches the system's critical-error boxes; Linux shows
  // none, so there is nothing to switch.
}

// ---------------------------------------------------------------------------
// Memory display, resizing and closing

void TMainForm::Timer1Timer() {
  const uint64_t bytes = AllocatedHeapBytes();
  // The shift by 20 divides by 1048576 and rounds down, so 5000000 bytes are shown as 4 MB.
  const std::u16string text = FormatCountText(Translate("Memory usage: %D Bytes"), static_cast<int64_t>(bytes)) +
                              FormatCountText(u" / %d MB", static_cast<int64_t>(bytes >> 20));
  statusPanels_[2]->SetText(ToQString(text));
}

void TMainForm::FormResize() {
  // A resize can arrive before the toolbar is built, when there is no logo to place yet.
  if (!imageLogo_) return;
  imageLogo_->setVisible(imageLogo_->HasPicture());
  if (imageUpdateBuy_->HasPicture()) {
    // The right edge of the controls left of the gap (buttons, separator,
    // logo) stands for the logo's right edge.
    int leftEdge = 0;
    // Walks the toolbar from the left up to the first item without a widget, the gap.
    // QRect::right() is the last pixel inside, hence the 1 added. isHidden() reports only an
    // explicit hide, so the sum also works before the window is shown.
    for (int i = 0; i < toolbar1Layout_->count(); ++i) {
      QLayoutItem* item = toolbar1Layout_->itemAt(i);
      if (!item->widget()) break;
      if (!item->widget()->isHidden()) leftEdge = std::max(leftEdge, item->widget()->geometry().right() + 1);
    }
    const int needed = seperator1_->maximumWidth() + seperator3_->maximumWidth() +
                       imageUpdateBuy_->sizeHint().width() + leftEdge;
    // With separators of 8 and 8, a picture 120 wide and a left edge of 400, 536 pixels are
    // needed: the picture shows in a window 537 wide and is hidden at 536.
    imageUpdateBuy_->setVisible(needed < width());
  }
  const int treeSide = width() / 4;
  // A window 1000 wide with a splitter of 980 gives 250 to the folder tree and 730 to the file
  // list. The lower bound of 1 keeps the list's size positive when the splitter is narrower than
  // the tree's share. Each call replaces a position the user dragged.
  splitter_->setSizes({treeSide, std::max(1, splitter_->width() - treeSide)});
}

bool TMainForm::event(QEvent* e) {
  if ((e->type() == QEvent::Show || e->type() == QEvent::WindowActivate) && !activated_ && !activationQueued_) {
    // Show and WindowActivate often come in a pair; the flag keeps the second from queueing
    // another call. Queueing lets the current event finish before FormActivate opens dialogs.
    activationQueued_ = true;
    QMetaObject::invokeMethod(this, &TMainForm::FormActivate, Qt::QueuedConnection);
  }
  return QMainWindow::event(e);
}

void TMainForm::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  FormResize();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* e) {
  // The toolbar can get its new geometry after the window's own resize event, so the room for the
  // picture is worked out again here.
  if (watched == toolbar1_ && e->type() == QEvent::Resize) FormResize();
  // Returning true ends the event here, so the list does not handle a used key a second time.
  if (watched == treeRightView_ && TreeRightKey(e)) return true;
  return QMainWindow::eventFilter(watched, e);
}

void TMainForm::closeEvent(QCloseEvent* e) {
  // The branding is handed over before the dialog runs. Declining it ignores the event, which
  // keeps the window open and writes no closing line to the log.
  if (OEMIni && ReadOEMKey(*OEMIni, oemkeys::ShowShutdownDialog) && FormExitApp) {
    FormExitApp->Branding = OEMIni;
    if (!FormExitApp->Execute()) {
      e->ignore();
      return;
    }
  }
  DebugOutput(StrFormat("application closed (%s)", NowText().c_str()), 1);
  e->accept();
}
