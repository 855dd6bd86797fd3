/*
 * Runs the window in which the user picks a logical drive or a physical device, starts scans for
 * lost drives, and opens or saves images and sessions. The constructor builds the widgets; on
 * showing, FillTrees copies the lists held by MainForm into two trees, and UpdateButtons and
 * UpdateDriveInfo derive buttons, notice and info text from the selection. Tree entries carry
 * plain addresses of the listed drives and devices, so the trees have to be filled again after the
 * lists change. Opening a drive, detection and applying options go through a host interface that a
 * caller can replace. The main form is disabled while the window is shown; image and scan
 * operations hide the window first and show it again at the end.
 */
#include "ui/drivedialog.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>

#include "core/debugbox.h"
#include "core/help.h"
#include "core/mainsurface.h"
#include "core/msgbox.h"
#include "core/oemini.h"
#include "core/oemmain.h"
#include "core/options.h"
#include "core/placeholders.h"
#include "core/sectordialog.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "core/u3.h"
#include "engine/detect/devicescan.h"
#include "engine/devices/devicelist.h"
#include "engine/devices/devicetexts.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/fat/fatdrive.h"
#include "engine/model/customdrive.h"
#include "engine/model/drivelist.h"
#include "engine/model/sessionfile.h"
#include "platform/diskspace.h"
#include "platform/folders.h"
#include "platform/progpath.h"
#include "ui/brandingpicture.h"
#include "ui/datamodule.h"
#include "ui/dialogsw.h"
#include "ui/forms.h"
#include "ui/mainform.h"
#include "ui/picturelabel.h"
#include "ui/qstringconv.h"
#include "ui/wizarddialog.h"
#include "ui/wrappedlabel.h"

namespace {

// The parts' widths when their texts are short.
constexpr int kLeftWidth = 425;
constexpr int kRightWidth = 255;

// What a tree entry stands for.
enum EntryRole { kObjectRole = Qt::UserRole, kUnreadableRole };

// Only decodes UTF-8; the text is not translated here.
QString English(const char* text) { return QString::fromUtf8(text); }

// The label takes its parent from the layout. A layout not yet attached to a widget gives none; Qt
// then sets the parent when that layout is added to an attached one, as happens with the indented
// step lists in BuildRightPart.
QLabel* AddLabel(QBoxLayout* layout, const char* english, bool bold = false) {
  QLabel* label = MakeWrappedLabel(layout->parentWidget(), English(english), bold);
  layout->addWidget(label);
  return label;
}

QPushButton* AddButton(QWidget* parent, const char* name, const char* caption) {
  auto* button = new QPushButton(English(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

// A row of a button and, right of it, a picture.
QHBoxLayout* ButtonAndPicture(QPushButton* button, TPictureLabel* picture) {
  auto* row = new QHBoxLayout;
  // Stretch 1 against 0 gives the spare width to the button, so the picture keeps its own size
  // beside it.
  row->addWidget(button, 1, Qt::AlignVCenter);
  row->addWidget(picture, 0, Qt::AlignVCenter);
  return row;
}

// The picture label takes its picture's size; without one it keeps size.
void FitPicture(TPictureLabel* picture, QSize size) {
  picture->setFixedSize(picture->HasPicture() ? picture->pixmap().size() : size);
}

// The main window of the running program.
class TMainWindowHost : public IDriveDialogHost {
 public:
  void OpenChosenDrive() override {
    if (MainWindow) MainWindow->OpenChosenDrive();
  }
  // Without a main window nothing is detected and the answer is false.
  bool DetectDevicesAndDrives() override { return MainWindow && MainWindow->DetectDevicesAndDrives(); }
  void ApplyOptions() override {
    if (MainWindow) MainWindow->ApplyOptions();
  }
  // Makes the program let go of the current drive. The dialog calls this before it empties the
  // drive list or removes lost drives from it, so that nothing goes on using a drive that has left
  // the list.
  void ForgetDrive() override {
    if (MainWindow) MainWindow->ClearTrees();
    if (MainForm) MainForm->ForgetCurrentDrive();
    if (MainWindow) MainWindow->SetBrowseState(1);
  }
  void BringToFront() override {
    // An active wizard goes before the main window; with neither there is nothing to raise.
    QWidget* front = WizardDialog && WizardDialog->wizardactive() ? static_cast<QWidget*>(WizardDialog) : MainWindow;
    if (!front) return;
    front->raise();
    front->activateWindow();
  }
};

}  // namespace

// A null branding falls back to the global OEMIni, which may be null as well, so code that reads
// branding_ has to test it first. The dialog is not modal: show returns at once, and FormActivate
// blocks the main form by disabling it instead.
TDriveDlg::TDriveDlg(QWidget* parent, TOEMIniabstract* branding)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      branding_(branding ? branding : OEMIni),
      programHost_(std::make_unique<TMainWindowHost>()) {
  host_ = programHost_.get();
  setObjectName(QStringLiteral("DriveDlg"));
  setWindowTitle(English(TranslateLater("Select drive")));
  setModal(false);
  FormCreate();
}

TDriveDlg::~TDriveDlg() = default;

// The given host is not owned and must live as long as the dialog may call it; null goes back to
// the built-in host for the main window.
void TDriveDlg::SetHost(IDriveDialogHost* host) { host_ = host ? host : programHost_.get(); }

// The three Build methods come first, because the branding steps hide and fit widgets that must
// exist, and MenuItem finds an action only once BuildMenus has named it. SizeDialog comes last,
// when pictures and hidden items that influence the layout are settled.
void TDriveDlg::FormCreate() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Ties the window to the layout's size hint: the user cannot resize it, and it grows or shrinks
  // by itself when the right part is shown or hidden.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  menuBar_ = new QMenuBar(this);
  layout->setMenuBar(menuBar_);
  body_ = new QWidget(this);
  auto* parts = new QHBoxLayout(body_);
  parts->setContentsMargins(0, 0, 0, 0);
  parts->setSpacing(0);
  layout->addWidget(body_);
  BuildLeftPart();
  BuildRightPart();
  BuildMenus();

  // A first decision from the branding alone; FormActivate decides again at the first showing,
  // when the translation's own help switch counts too.
  if (!branding_ || !branding_->helpsystem) buttonHelp_->hide();
  if (!branding_ || !branding_->allowImageRecovery) {
    MenuItem("MenuOpenImagefile")->setVisible(false);
    MenuItem("MenuSaveImagefile")->setVisible(false);
    // The View menu goes together with the image items, since its only choice is between local
    // drives and image drives.
    menuView_->menuAction()->setVisible(false);
  }
  if (!branding_ || !branding_->enableFindLostDrives) {
    menuTools_->menuAction()->setVisible(false);
    // The tab is hidden, not removed, so index 1 still means the physical tab for LogicalTab and
    // for the visibility test in OpenImage.
    pageControl1_->setTabVisible(1, false);
  }
  AssignBrandingPicture("drvdlgstatus.bmp", image1_);
  AssignBrandingPicture("findlostdrive.bmp", image3_);
  AssignBrandingPicture("findcorruptdrive.bmp", image2_);
  for (TPictureLabel* picture : {image1_, image2_, image3_}) picture->MakeTransparent();
  FitPicture(image1_, QSize(40, 40));
  for (TPictureLabel* picture : {image2_, image3_}) FitPicture(picture, QSize(64, 64));
  const std::pair<const char*, QPushButton*> glyphs[] = {{"btnquickscan.bmp", buttonQuickScan_},
                                                         {"btnfullscan.bmp", buttonFullScan_},
                                                         {"btnscanoptions.bmp", buttonScanOptions_},
                                                         {"btnhelp.bmp", buttonHelp_},
                                                         {"btnok.bmp", buttonOK_},
                                                         {"btncancel.bmp", buttonCancel_}};
  for (const auto& [picture, button] : glyphs) AssignBrandingPicture(picture, button);
  memo1_->clear();
  showLostDrivePanel_ = false;
  SizeDialog();
}

void TDriveDlg::BuildLeftPart() {
  panelDrvSelection_ = new QWidget(body_);
  panelDrvSelection_->setObjectName(QStringLiteral("PanelDrvSelection"));
  panelDrvSelection_->setMinimumWidth(kLeftWidth);
  body_->layout()->addWidget(panelDrvSelection_);
  auto* column = new QVBoxLayout(panelDrvSelection_);
  column->setContentsMargins(8, 8, 8, 8);

  pageControl1_ = new QTabWidget(panelDrvSelection_);
  pageControl1_->setObjectName(QStringLiteral("PageControl1"));
  pageControl1_->setFixedHeight(200);
  column->addWidget(pageControl1_);
  // Both trees start without a parent; addTab below hands them to the tab widget, which then owns
  // them.
  treeLog_ = new QTreeWidget();
  treeLog_->setObjectName(QStringLiteral("TreeLog"));
  treePhys_ = new QTreeWidget();
  treePhys_->setObjectName(QStringLiteral("TreePhys"));
  for (QTreeWidget* tree : {treeLog_, treePhys_}) {
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
  }
  pageControl1_->addTab(treeLog_, English(TranslateLater("Logical drive")));
  pageControl1_->addTab(treePhys_, English(TranslateLater("Physical drive")));
  // Connected after the tabs are added. The first addTab already emits currentChanged, and
  // UpdateButtons would then use buttons, menu items and a memo that do not exist yet.
  connect(pageControl1_, &QTabWidget::currentChanged, this, [this] { UpdateButtons(); });
  // Clearing a tree can emit itemSelectionChanged while FillTrees is halfway through. The
  // refilling_ flag holds these signals back, and FillTrees calls UpdateButtons once itself when
  // both trees are complete.
  connect(treeLog_, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (!refilling_) UpdateButtons();
  });
  connect(treePhys_, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (!refilling_) UpdateButtons();
  });
  // A double click counts as OK only while OK is enabled. An entry for an unreadable device has no
  // drive behind it and leaves OK disabled, so double-clicking it does nothing.
  connect(treeLog_, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (buttonOK_->isEnabled()) ButtonOKClick();
  });

  AddLabel(column, TranslateLater("Partition/Drive Information"));
  memo1_ = new QPlainTextEdit(panelDrvSelection_);
  memo1_->setObjectName(QStringLiteral("Memo1"));
  memo1_->setReadOnly(true);
  memo1_->setFixedHeight(110);
  column->addWidget(memo1_);

  image1_ = new TPictureLabel(panelDrvSelection_);
  image1_->setObjectName(QStringLiteral("Image1"));
  image1_->setFixedSize(40, 40);
  labelstatus_ = MakeWrappedLabel(panelDrvSelection_,
                                  English(TranslateLater("Notice: Select a logical  drive to recover data. If your "
                                                         "drive is not available you may find your drive by choosing "
                                                         "a \"Physical drive\"")),
                                  false);
  labelstatus_->setObjectName(QStringLiteral("Labelstatus"));
  labelstatus_->setMinimumHeight(48);
  QPalette green = labelstatus_->palette();
  green.setColor(QPalette::WindowText, QColor(0, 128, 0));
  labelstatus_->setPalette(green);
  auto* notice = new QHBoxLayout;
  notice->addWidget(image1_, 0, Qt::AlignTop);
  notice->addWidget(labelstatus_, 1);
  column->addLayout(notice);
  column->addStretch();

  buttonOK_ = AddButton(panelDrvSelection_, "ButtonOK", TranslateLater("OK"));
  buttonCancel_ = AddButton(panelDrvSelection_, "ButtonCancel", TranslateLater("Cancel"));
  buttonHelp_ = AddButton(panelDrvSelection_, "ButtonHelp", TranslateLater("Help"));
  buttonScanOptions_ = AddButton(panelDrvSelection_, "ButtonScanOptions", TranslateLater("Scan &options..."));
  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {buttonOK_, buttonCancel_, buttonHelp_, buttonScanOptions_}) {
    button->setMinimumHeight(30);
    buttons->addWidget(button, 1);
  }
  column->addLayout(buttons);
  buttonOK_->setDefault(true);
  connect(buttonOK_, &QPushButton::clicked, this, &TDriveDlg::ButtonOKClick);
  connect(buttonCancel_, &QPushButton::clicked, this, &TDriveDlg::ButtonCancelClick);
  connect(buttonHelp_, &QPushButton::clicked, this, &TDriveDlg::ButtonHelpClick);
  connect(buttonScanOptions_, &QPushButton::clicked, this, &TDriveDlg::ButtonScanOptionsClick);
}

void TDriveDlg::BuildRightPart() {
  panelFindingDrives_ = new QWidget(body_);
  panelFindingDrives_->setObjectName(QStringLiteral("PanelFindingDrives"));
  panelFindingDrives_->setMinimumWidth(kRightWidth);
  body_->layout()->addWidget(panelFindingDrives_);
  QWidget* p = panelFindingDrives_;
  auto* column = new QVBoxLayout(p);
  column->setContentsMargins(8, 8, 8, 8);
  AddLabel(column, TranslateLater("Finding a lost drive"), true);
  column->addSpacing(8);
  AddLabel(column, TranslateLater("Quick finding lost drives:"), true);
  auto* quickSteps = new QVBoxLayout;
  quickSteps->setContentsMargins(8, 0, 0, 0);
  AddLabel(quickSteps, TranslateLater("1. Select physical drive"));
  AddLabel(quickSteps, TranslateLater("2. Press 'Quick scan'"));
  column->addLayout(quickSteps);
  image3_ = new TPictureLabel(p);
  image3_->setObjectName(QStringLiteral("Image3"));
  image3_->setFixedSize(64, 64);
  buttonQuickScan_ = AddButton(p, "ButtonQuickScan", TranslateLater("&Quick scan..."));
  column->addLayout(ButtonAndPicture(buttonQuickScan_, image3_));
  column->addSpacing(24);
  AddLabel(column, TranslateLater("Finding correct file system format or corrupted drives:"), true);
  auto* fullSteps = new QVBoxLayout;
  fullSteps->setContentsMargins(8, 0, 0, 0);
  AddLabel(fullSteps, TranslateLater("1. Select logical or physical drive"));
  AddLabel(fullSteps, TranslateLater("2. Press 'Full scan'"));
  AddLabel(fullSteps, TranslateLater("Attention: Needs more time!"));
  column->addLayout(fullSteps);
  image2_ = new TPictureLabel(p);
  image2_->setObjectName(QStringLiteral("Image2"));
  image2_->setFixedSize(64, 64);
  buttonFullScan_ = AddButton(p, "ButtonFullScan", TranslateLater("&Full scan/ find format..."));
  column->addLayout(ButtonAndPicture(buttonFullScan_, image2_));
  column->addStretch();
  // Both start disabled, like their menu items; UpdateButtons enables them through EnableScans
  // once something that can be scanned is selected.
  for (QPushButton* button : {buttonQuickScan_, buttonFullScan_}) {
    button->setMinimumHeight(30);
    button->setEnabled(false);
  }
  connect(buttonQuickScan_, &QPushButton::clicked, this, &TDriveDlg::ButtonQuickScanClick);
  connect(buttonFullScan_, &QPushButton::clicked, this, &TDriveDlg::ButtonFullScanClick);
}

// The name becomes the object name by which MenuItem finds the action later, so it has to be
// unique in the dialog and spelled the same in both places. A null handler leaves the item without
// an effect. The action is returned so that the caller can disable it or make it checkable.
QAction* TDriveDlg::AddItem(QMenu* menu, const char* name, const char* caption, void (TDriveDlg::*handler)()) {
  QAction* action = menu->addAction(English(caption));
  action->setObjectName(QString::fromLatin1(name));
  if (handler) connect(action, &QAction::triggered, this, handler);
  return action;
}

void TDriveDlg::BuildMenus() {
  QMenu* drive = menuBar_->addMenu(English(TranslateLater("&Drive")));
  AddItem(drive, "MenuOpenImagefile", TranslateLater("Open from &image file..."), &TDriveDlg::MenuOpenImagefileClick);
  AddItem(drive, "MenuSaveImagefile", TranslateLater("&Save to image file..."), &TDriveDlg::MenuSaveImagefileClick);
  AddItem(drive, "MenuLoadSession", TranslateLater("&Load session"), &TDriveDlg::MenuLoadSessionClick);
  AddItem(drive, "MenuSaveSession", TranslateLater("&Save session"), &TDriveDlg::MenuSaveSessionClick);
  AddItem(drive, "MenuBadSec", TranslateLater("&Bad sector management"), &TDriveDlg::MenuBadSecClick);
  AddItem(drive, "MenuRescan", TranslateLater("R&escan local drives"), &TDriveDlg::MenuRescanClick);

  menuView_ = menuBar_->addMenu(English(TranslateLater("&View")));
  // Exclusive, so checking one view unchecks the other; SetView relies on this and only checks the
  // new one.
  auto* group = new QActionGroup(this);
  group->setExclusive(true);
  QAction* local =
      AddItem(menuView_, "MenuViewLocaldrives", TranslateLater("&Local drives"), &TDriveDlg::MenuViewLocaldrivesClick);
  QAction* image =
      AddItem(menuView_, "MenuViewImagedrives", TranslateLater("&Image drives"), &TDriveDlg::MenuViewImagedrivesClick);
  for (QAction* a : {local, image}) {
    a->setCheckable(true);
    group->addAction(a);
  }
  local->setChecked(true);

  menuTools_ = menuBar_->addMenu(English(TranslateLater("&Tools")));
  AddItem(menuTools_, "MenuQuickscan", TranslateLater("&Quick scan..."), &TDriveDlg::MenuQuickscanClick)
      ->setEnabled(false);
  AddItem(menuTools_, "MenuFullscanfindformat", TranslateLater("&Full scan/ find format..."),
          &TDriveDlg::MenuFullscanfindformatClick)
      ->setEnabled(false);

  QMenu* options = menuBar_->addMenu(English(TranslateLater("&Options...")));
  AddItem(options, "MenuOptions", TranslateLater("&Options..."), &TDriveDlg::MenuOptionsClick);
  menuHelp_ = menuBar_->addMenu(English(TranslateLater("&Help...")));
  AddItem(menuHelp_, "MenuHelp", TranslateLater("&Help..."), &TDriveDlg::MenuHelpClick);
}

// Gives nullptr for a name that no action carries. The callers use the result untested, so a name
// passed here must be one given to AddItem in BuildMenus.
QAction* TDriveDlg::MenuItem(const char* name) const { return findChild<QAction*>(QString::fromLatin1(name)); }

// Shows or hides the right part and gives the wrapped labels the height their text needs. The
// first pass measures each label at the width the layout gave it; the resulting minimum heights
// can shift the layout, so a second pass measures again before the final placing.
void TDriveDlg::SizeDialog() {
  if (!branding_ || !branding_->enableFindLostDrives) showLostDrivePanel_ = false;
  // The layouts size the dialog for the texts shown; a wrapped text then
  // keeps the lines it needs at the width it got (a translation may take two
  // lines where English takes one).
  panelFindingDrives_->setVisible(showLostDrivePanel_);
  // Heights from an earlier call are dropped first. Otherwise a label that once needed three lines
  // would keep room for three after its text became shorter.
  for (QLabel* label : body_->findChildren<QLabel*>())
    if (label->wordWrap()) label->setMinimumHeight(0);
  // The parts' layouts are placed at once, not at the next event: the
  // dialog may still be hidden.
  auto place = [this] {
    for (QWidget* part : {static_cast<QWidget*>(this), body_, panelDrvSelection_, panelFindingDrives_}) {
      part->layout()->invalidate();
      part->layout()->activate();
    }
  };
  for (int pass = 0; pass < 2; ++pass) {
    place();
    // isVisibleTo asks whether a label would show if the dialog did. Plain isVisible is false for
    // every label while the dialog is hidden, so nothing would be measured then; labels in a
    // hidden right part are still left out.
    for (QLabel* label : body_->findChildren<QLabel*>())
      if (label->wordWrap() && label->isVisibleTo(this))
        label->setMinimumHeight(label->heightForWidth(label->width()));
  }
  place();
}

void TDriveDlg::ShowDialog(bool showLostDrivePanel) {
  showLostDrivePanel_ = showLostDrivePanel;
  SizeDialog();
  UpdateDriveInfo();
  // Needs the final size, so SizeDialog has to run before it. With the main window's centre at x =
  // 800 and a dialog 440 wide, the left edge lands at about 580.
  if (MainWindow) move(MainWindow->geometry().center() - rect().center());
  // A window that is already visible gets no new show event, so FormActivate is called directly to
  // refill the trees; otherwise showEvent calls it.
  if (isVisible())
    FormActivate();
  else
    show();
  raise();
  activateWindow();
}

// Brings the dialog back after an operation that hid it, without the resizing and centring of
// ShowDialog. The trees are filled anew on either path, because the operation may have changed the
// lists.
void TDriveDlg::ShowAgain() {
  if (isVisible())
    FormActivate();
  else
    show();
}

void TDriveDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

// The counterpart of the disabling in FormActivate. Placed here it works for each way of hiding
// the dialog, including the window's close button.
void TDriveDlg::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (MainForm) MainForm->SetEnabled(true);
}

// The help items are settled once, at the first call; each call disables the main form and refills
// the trees, which drops the previous selection.
void TDriveDlg::FormActivate() {
  if (!activated_) {
    activated_ = true;
    // Both the branding and the translation must allow help. Without a loaded translation the
    // branding alone decides.
    const bool help = branding_ && branding_->helpsystem && (!Translation || Translation->Info().enableHelp);
    buttonHelp_->setVisible(help);
    menuHelp_->menuAction()->setVisible(help);
  }
  if (MainForm) MainForm->SetEnabled(false);
  FillTrees();
}

// Index 1 is the physical tab; any other value counts as logical, even the -1 Qt reports when
// there is no current page.
bool TDriveDlg::LogicalTab() const { return pageControl1_->currentIndex() != 1; }

// Only records the view and marks its menu item. setChecked does not emit triggered, so the menu
// handler does not run and the caller has to refill the trees itself.
void TDriveDlg::SetView(TDriveView view) {
  view_ = view;
  MenuItem(view == TDriveView::Local ? "MenuViewLocaldrives" : "MenuViewImagedrives")->setChecked(true);
}

// Rebuilds both trees from MainForm's lists and ends with a single UpdateButtons. It has to run
// after drives or devices are added or removed, because the entries hold addresses and would
// otherwise point at objects that are gone. If one of the lists is missing, both trees stay empty.
void TDriveDlg::FillTrees() {
  buttonOK_->setEnabled(false);
  refilling_ = true;
  treeLog_->clear();
  treePhys_->clear();
  if (MainForm && MainForm->DeviceList && MainForm->DriveList) {
    TDriveChoiceFilter filter;
    filter.view = view_;
    filter.onlyRemovable = OnlyRemovableDrives(branding_, IsU3DeviceAvailable());
    filter.options = MainForm->Options;
    const TDeviceList& devices = *MainForm->DeviceList;
    for (TDevice* device : ListedDevices(devices, filter)) {
      auto* item = new QTreeWidgetItem(treePhys_, QStringList{ToQString(device->Name)});
      // The address is stored as an integer, which QVariant carries without knowing the class, and
      // SelectedDevice casts it back. The entry does not own the device.
      item->setData(0, kObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(device)));
    }
    TImageList* pictures = DataModule1 ? DataModule1->ImageListDrives : nullptr;
    for (TCustomDrive* drive : ListedDrives(*MainForm->DriveList, filter)) {
      auto* item = new QTreeWidgetItem(treeLog_, QStringList{ToQString(DriveCaption(*drive, devices))});
      item->setData(0, kObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(drive)));
      if (pictures) item->setIcon(0, pictures->Icon(DriveIconIndex(*drive)));
    }
    // A disk detection could not open is named too, with what would make it
    // readable, so that it does not go missing without a word.
    if (view_ == TDriveView::Local) {
      const auto& unreadable = devices.UnreadableDevices();
      for (size_t i = 0; i < unreadable.size(); ++i) {
        auto* item = new QTreeWidgetItem(treeLog_, QStringList{ToQString(UnreadableDeviceCaption(unreadable[i]))});
        // This entry gets no kObjectRole, which is how SelectedDrive tells it from a drive. The
        // number is an index into UnreadableDevices and holds only as long as that list stays
        // unchanged.
        item->setData(0, kUnreadableRole, static_cast<int>(i));
        if (pictures) item->setIcon(0, pictures->Icon(1));
      }
    }
  }
  refilling_ = false;
  UpdateButtons();
}

// Returns nullptr when nothing is selected and also for an unreadable device, whose missing role
// converts to 0. A caller that needs to tell these two apart asks SelectedUnreadable.
TCustomDrive* TDriveDlg::SelectedDrive() const {
  const QList<QTreeWidgetItem*> items = treeLog_->selectedItems();
  if (items.isEmpty()) return nullptr;
  return reinterpret_cast<TCustomDrive*>(items.front()->data(0, kObjectRole).value<quintptr>());
}

TDevice* TDriveDlg::SelectedDevice() const {
  const QList<QTreeWidgetItem*> items = treePhys_->selectedItems();
  if (items.isEmpty()) return nullptr;
  return reinterpret_cast<TDevice*>(items.front()->data(0, kObjectRole).value<quintptr>());
}

// Both ends are inclusive. A drive starting at sector 63 with 1000 sectors gives 63 to 1062; a
// whole device of 1000 sectors gives 0 to 999. A drive may have no device, so callers must test
// the returned pointer before they use the range.
TDevice* TDriveDlg::SelectedSectorRange(int64_t& first, int64_t& last) const {
  first = 0;
  last = 0;
  if (LogicalTab()) {
    TCustomDrive* drive = SelectedDrive();
    if (!drive) return nullptr;
    first = drive->PartOfs;
    last = drive->PartOfs + drive->PartSectors - 1;
    return drive->Device;
  }
  TDevice* device = SelectedDevice();
  if (device) last = device->TotalSec - 1;
  return device;
}

int TDriveDlg::SelectedUnreadable() const {
  const QList<QTreeWidgetItem*> items = treeLog_->selectedItems();
  if (items.isEmpty()) return -1;
  const QVariant index = items.front()->data(0, kUnreadableRole);
  // The validity test matters: an ordinary drive has no such role, and toInt would turn that into
  // 0, which is also the index of the first unreadable device.
  return index.isValid() ? index.toInt() : -1;
}

// Each scan can be started from a button and from a menu item; both are set here so that they do
// not differ.
void TDriveDlg::EnableScans(bool quick, bool full) {
  buttonQuickScan_->setEnabled(quick);
  buttonFullScan_->setEnabled(full);
  MenuItem("MenuQuickscan")->setEnabled(quick);
  MenuItem("MenuFullscanfindformat")->setEnabled(full);
}

// Brings buttons, menu items and the wizard in line with the selection on the active tab. At most
// one tree keeps a selection: choosing an entry on one tab clears the other tree.
void TDriveDlg::UpdateButtons() {
  TOptions* options = MainForm ? MainForm->Options : nullptr;
  QAction* saveImage = MenuItem("MenuSaveImagefile");
  if (LogicalTab()) {
    TCustomDrive* drive = SelectedDrive();
    if (!drive) {
      buttonOK_->setEnabled(false);
      saveImage->setEnabled(false);
      if (options) options->hasFAT = false;
      memo1_->clear();
    } else {
      buttonOK_->setEnabled(true);
      saveImage->setEnabled(drive->Device != nullptr);
      // Clearing a selection emits itemSelectionChanged and so enters this method a second time.
      // That inner call finds nothing left to clear, emits nothing, and the nesting ends there.
      treePhys_->clearSelection();
    }
    // A logical drive is offered the full scan only, and only if it has a device that is not a
    // CD-ROM; the quick scan needs a physical device.
    EnableScans(false, drive && drive->Device && drive->Device->DeviceType != dtCDROM);
    if (WizardDialog) WizardDialog->EnableLogicalButtons(drive != nullptr);
  } else {
    if (options) options->hasFAT = false;
    buttonOK_->setEnabled(false);
    // The notice may still tell about a drive chosen on the logical tab, so it goes back to the
    // general text.
    SetNotice(DefaultNotice(branding_ && branding_->enableFindLostDrives));
    memo1_->clear();
    TDevice* device = SelectedDevice();
    saveImage->setEnabled(device != nullptr);
    if (device) treeLog_->clearSelection();
    const bool scans = device && device->DeviceType != dtCDROM;
    EnableScans(scans, scans);
    // OK on a device starts its quick scan (the wizard's way); the button
    // itself is offered for a CD-ROM device only.
    buttonOK_->setEnabled(device && device->DeviceType == dtCDROM);
    if (WizardDialog) WizardDialog->EnablePhysicalButtons(device != nullptr);
  }
  UpdateDriveInfo();
}

void TDriveDlg::SetMemo(const std::vector<std::u16string>& lines) {
  QStringList text;
  for (const std::u16string& line : lines) text << ToQString(line);
  memo1_->setPlainText(text.join(QLatin1Char('\n')));
}

void TDriveDlg::SetNotice(const std::u16string& text) { labelstatus_->setText(ToQString(text)); }

// Shows the texts for the selection on the active tab. With nothing selected the memo stays empty
// and the notice keeps the text it had.
void TDriveDlg::UpdateDriveInfo() {
  memo1_->clear();
  TOptions* options = MainForm ? MainForm->Options : nullptr;
  const std::u16string defaultNotice = DefaultNotice(branding_ && branding_->enableFindLostDrives);
  if (LogicalTab()) {
    if (TCustomDrive* drive = SelectedDrive()) {
      const std::u16string notice = DriveNotice(*drive);
      SetNotice(notice.empty() ? defaultNotice : notice);
      SetMemo(DriveInfoLines(*drive));
      if (options) {
        // Copies what the options need to know about a FAT drive. For another kind of drive only
        // hasFAT is reset, so useFAT and numFATs have a meaning only while hasFAT is true.
        if (const auto* fat = dynamic_cast<const TFATdrive*>(drive)) {
          options->hasFAT = true;
          options->useFAT = fat->FATCopy;
          options->numFATs = fat->BootSector.NumFATs();
        } else {
          options->hasFAT = false;
        }
      }
      return;
    }
    const int unreadable = SelectedUnreadable();
    if (unreadable >= 0 && MainForm && MainForm->DeviceList) {
      const auto& list = MainForm->DeviceList->UnreadableDevices();
      // The index was stored when the tree was filled, so it is checked against the list as it is
      // now.
      if (static_cast<size_t>(unreadable) < list.size()) {
        SetNotice(defaultNotice);
        SetMemo(UnreadableDeviceNote(list[static_cast<size_t>(unreadable)], ProgramPath()));
      }
    }
    return;
  }
  if (TDevice* device = SelectedDevice()) {
    SetNotice(defaultNotice);
    SetMemo(DeviceInfoLines(*device));
  }
}

// On the physical tab OK starts a quick scan of the device; on the logical tab it opens the
// selected drive. chosenDrive_ is cleared first, so it stays null unless a drive really was
// chosen.
void TDriveDlg::ButtonOKClick() {
  chosenDrive_ = nullptr;
  if (!LogicalTab()) {
    if (!SelectedDevice()) return;
    if (MainForm && MainForm->DriveList && MainForm->DriveList->HasLostDrives() &&
        ShowMessageBox(Translate("Remove previously found lost drives from list for clear displaying?"), u"",
                       MsgKind::Confirmation, mbYes | mbNo) == mrYes) {
      // The program forgets its current drive first, as that may be one of the lost drives the
      // next line takes off the list. Answering No keeps them and the scan starts all the same.
      host_->ForgetDrive();
      MainForm->DriveList->ClearLostDrives();
    }
    ScanForLostDrives(AskRange(), true);
    return;
  }
  chosenDrive_ = SelectedDrive();
  if (!chosenDrive_) return;
  // Hiding first enables the main form again through hideEvent, before the host opens the drive
  // there.
  hide();
  host_->OpenChosenDrive();
}

// Scans the selected drive's or device's sectors for drives. The checks that rule out a scan come
// before hide, so in those cases the dialog simply stays; after hide each path leads to ShowAgain.
// Floppies are left out of the quick scan only, CD-ROMs of both.
void TDriveDlg::ScanForLostDrives(bool askRange, bool quick) {
  if (!branding_ || !branding_->enableFindLostDrives) return;
  if (!MainForm || !MainForm->DriveList) return;
  int64_t first = 0;
  int64_t last = 0;
  TDevice* device = SelectedSectorRange(first, last);
  if (!device || (quick && device->DeviceType == dtFloppy) || device->DeviceType == dtCDROM) return;
  DebugOutput(StrFormat("TDriveDlg.ScanForLostDrives: %s scan of %s", quick ? "quick" : "full",
                        Utf16ToUtf8(device->Name).c_str()),
              1);
  hide();
  bool scan = true;
  if (askRange) {
    // SectorDialog is shared with the saving of images, so its fields are set anew before each
    // use. If the user cancels, scan becomes false and only the steps after the scan are done.
    SectorDialog.TotalSectors = device->TotalSec;
    SectorDialog.LowestSector = first;
    SectorDialog.HighestSector = last;
    SectorDialog.BytesPerSector = device->BytesPerSector;
    SectorDialog.InfoText = Translate("Select the sector range to scan for your logical drives.");
    scan = SectorDialog.Execute();
    if (scan) {
      first = SectorDialog.GetStartSector();
      last = SectorDialog.GetEndSector();
    }
  }
  TOptions* options = MainForm->Options;
  // The comparison is strict, so at least two sectors are needed. It also stops an empty drive: at
  // sector 63 with 0 sectors the range would be 63 to 62.
  if (scan && first < last && device->TotalSec > 0) {
    ProcessMainFormMessages();
    TDeviceScanSwitches switches;
    // The values are assigned by position, so their order must match that in TDeviceScanSwitches.
    // Without options the switches keep their defaults.
    if (options)
      switches = {options->FindFATData, options->FindNTFSData, options->FindLostFiles, options->RebuildFolderStruc};
    // An exception ends the scan but not this method: it is logged, and the steps below still
    // switch to the logical tab, reset the read error answers and bring the dialog back.
    try {
      RunDeviceScan(*device, *MainForm->DriveList, first, last, quick, switches, MainForm->FileSigDB);
    } catch (const std::exception& e) {
      DebugException("TDriveDlg.ScanForLostDrives", e);
    }
    pageControl1_->setCurrentIndex(0);
  }
  // The next operation asks again about read errors.
  if (options) {
    options->retryAllBadSec = false;
    options->ignoreAllBadSec = false;
  }
  setEnabled(true);
  ShowAgain();
}

// Hiding comes first, so the main form is enabled again by hideEvent before the host brings a
// window to the front. The last line also covers a dialog that was hidden already, for which Qt
// sends no hide event.
void TDriveDlg::ButtonCancelClick() {
  hide();
  host_->BringToFront();
  if (MainForm) MainForm->SetEnabled(true);
}

void TDriveDlg::ButtonHelpClick() { MenuHelpClick(); }

void TDriveDlg::MenuHelpClick() {
  DebugOutput("User selected: Help in Select Drive Dialog", 1);
  // Without a loaded translation, a default TLanguageInfo supplies the help page.
  const std::string page = Translation ? Translation->Info().helppage_drv : TLanguageInfo().helppage_drv;
  OpenHelp(page, branding_ ? branding_->browsercmd : std::string());
}

void TDriveDlg::MenuOptionsClick() {
  DebugOutput("User selected: Options", 1);
  if (!MainForm || !MainForm->Options) return;
  if (!MainForm->Options->Execute(opScanOptions)) return;
  host_->ApplyOptions();
  // The options are part of the filter in FillTrees, so changing them can change which drives and
  // devices are listed.
  FillTrees();
}

void TDriveDlg::MenuViewLocaldrivesClick() {
  SetView(TDriveView::Local);
  FillTrees();
}

void TDriveDlg::MenuViewImagedrivesClick() {
  SetView(TDriveView::Image);
  FillTrees();
}

void TDriveDlg::MenuRescanClick() {
  const std::u16string question = Translate(
      "This will also clear all \"lost drives\" that have been found from the list!\nAre you sure to proceed?");
  if (ShowMessageBox(question, Translate("Rescan for drives"), MsgKind::Information, mbYes | mbNo) != mrYes) return;
  DebugOutput("TDriveDlg.MenuRescanClick: detecting devices and drives again", 1);
  // The order matters: the program lets go of its current drive, then the drives are cleared
  // before the devices they point to, and only then does detection fill the lists again.
  host_->ForgetDrive();
  if (MainForm && MainForm->DriveList) MainForm->DriveList->Clear();
  if (MainForm && MainForm->DeviceList) MainForm->DeviceList->Clear();
  host_->DetectDevicesAndDrives();
  // The lists show what was detected, whichever view was chosen before.
  SetView(TDriveView::Local);
  // The dialog stayed visible, so no show event will refill the trees; until this call their
  // entries still refer to the cleared lists.
  FormActivate();
}

void TDriveDlg::MenuOpenImagefileClick() {
  hide();
  TOpenDialogW dialog(this);
  dialog.Title = Translate("Choose image file");
  // Any file may be an image; a disc is known by its content, not its name.
  dialog.SetFilter(Translate("Drive images (*.*)|*.*") + u"|" + Translate("Disc images (*.iso)|*.iso"));
  dialog.SetInitialDir(DocumentsFolder());
  if (dialog.Execute()) OpenImage(dialog.FileName());
  // Also reached after cancelling and after a failed open, since the dialog was hidden at the
  // start.
  ShowAgain();
}

// Adds an image file as a device and looks for drives in it. A std::exception while opening counts
// as a failed open. On failure the lists are untouched, and the new device is discarded with its
// unique_ptr.
bool TDriveDlg::OpenImage(const std::string& path) {
  if (!MainForm || !MainForm->DeviceList || !MainForm->DriveList) return false;
  auto image = std::make_unique<TImageFileDevice>();
  bool opened = false;
  try {
    opened = image->OpenImageFile(path);
  } catch (const std::exception& e) {
    DebugException("TDriveDlg.OpenImage", e);
  }
  if (!opened) {
    DebugOutput(StrFormat("TDriveDlg.OpenImage: cannot open %s", path.c_str()), 1);
    ShowMessageBox(FillPlaceholders(Translate("Cannot open image file %s"), {Utf8ToUtf16(path)}), u"", MsgKind::Error);
    return false;
  }
  // Taken before the move, which leaves image empty; from then on the device list owns the device.
  TDevice* device = image.get();
  MainForm->DeviceList->Add(std::move(image));
  MainForm->DriveList->DetectDrives(device);
  const bool hasDrives = MainForm->DriveList->UsesDevice(device);
  // An image without recognised drives would show nothing new on the logical tab, so the physical
  // tab is chosen, where the image itself can be selected. If the branding hid that tab, the
  // logical one is used in any case.
  const bool physicalShown = pageControl1_->isTabVisible(1);
  pageControl1_->setCurrentIndex(hasDrives || !physicalShown ? 0 : 1);
  // The image joins the lists of the view shown (both views list images).
  FillTrees();
  return true;
}

void TDriveDlg::MenuSaveImagefileClick() {
  int64_t first = 0;
  int64_t last = 0;
  TDevice* device = SelectedSectorRange(first, last);
  if (!device) return;
  hide();
  SectorDialog.TotalSectors = device->TotalSec;
  SectorDialog.LowestSector = first;
  SectorDialog.HighestSector = last;
  SectorDialog.BytesPerSector = device->BytesPerSector;
  SectorDialog.InfoText = Translate("Select sector range for your file image");
  // Two dialogs follow each other, and cancelling either one saves nothing. The chosen range stays
  // in SectorDialog while the file name is asked for.
  if (SectorDialog.Execute()) {
    TSaveDialogW dialog(this);
    dialog.DefaultExt = u"IMG";
    dialog.Title = Translate("Choose file name for image file");
    dialog.SetInitialDir(DocumentsFolder());
    if (dialog.Execute())
      SaveImage(*device, dialog.FileName(), SectorDialog.GetStartSector(), SectorDialog.GetEndSector());
  }
  ShowAgain();
}

// Writes the sectors from first to last, both included, to an image file. It returns true only for
// a complete image; the two checks before the writing refuse without creating a file.
bool TDriveDlg::SaveImage(TDevice& device, const std::string& path, int64_t first, int64_t last) {
  // Writing the image onto the device it is read from could overwrite the very data that is to be
  // recovered.
  if (device.DestinationOnSource(path)) {
    DebugOutput(StrFormat("TDriveDlg.SaveImage: %s lies on the device being imaged", path.c_str()), 1);
    ShowMessageBox(Translate("Cannot save on the same drive!"), u"", MsgKind::Error);
    return false;
  }
  const int64_t sectors = last - first + 1;
  // The space is asked for the folder, which is the path up to and including its last "/":
  // "/data/disk.img" gives "/data/".
  const int64_t free = FreeDiskBytes(path.substr(0, path.rfind('/') + 1), true);
  // Dividing the free bytes avoids the overflow that multiplying the sectors could cause. With
  // 1,000,000 bytes free and 512 bytes per sector 1953 whole sectors fit, so 1954 are refused. A
  // negative free value skips the check, and the writing is tried.
  if (sectors > 0 && free >= 0 && device.BytesPerSector > 0 && free / device.BytesPerSector < sectors) {
    ShowMessageBox(FillPlaceholders(Translate("Not enough disk space on drive %s!"), {Utf8ToUtf16(MountPointOf(path))}),
                   u"", MsgKind::Error);
    return false;
  }
  const TImageReport report = TDevice::CreateImageFile(device, path, first, last);
  if (report.Complete()) return true;
  // Declining to overwrite is the user's answer, not a failure.
  if (report.result != TImageResult::NotOverwritten)
    ShowMessageBox(FillPlaceholders(Translate("Could not save image file %s"), {Utf8ToUtf16(path)}), u"",
                   MsgKind::Error);
  return false;
}

void TDriveDlg::MenuSaveSessionClick() {
  TSaveDialogW dialog(this);
  dialog.Title = Translate("NOTICE: Do NOT save to a drive you wish to recover data from!");
  // The first pair is filter index 1, for which the session extension is ensured below. With "All
  // files" chosen, the name is used as the dialog returns it.
  dialog.SetFilter(Translate("SALVIQ session files (*.zqp)|*.zqp|All files|*.*"));
  dialog.DefaultExt = Utf8ToUtf16(kSessionFileExtension);
  dialog.SetInitialDir(DocumentsFolder());
  char stamp[32] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  // With a four-digit year the stamp takes 18 characters, which fits the buffer. The leading space
  // separates it from the name, and points stand in the time where a colon would be usual.
  std::strftime(stamp, sizeof stamp, " %d.%m.%Y  %H.%M", &local);
  dialog.SetFileName(Utf16ToUtf8(Translate("SALVIQ session")) + stamp);
  // The offered name holds dots but no session extension; a file without
  // it would not show in the Load dialog.
  if (dialog.Execute())
    SaveSessionTo(dialog.FilterIndex() == 1 ? WithSessionExtension(dialog.FileName()) : dialog.FileName());
}

bool TDriveDlg::SaveSessionTo(const std::string& path) {
  if (!MainForm || !MainForm->DriveList) return false;
  // An empty refusal means that the session may be saved there; otherwise the text gives the
  // reason and nothing is written.
  if (const std::u16string refusal = SessionDestinationRefusal(*MainForm->DriveList, path); !refusal.empty()) {
    ShowMessageBox(refusal, Translate("Save SALVIQ session"), MsgKind::Warning);
    return false;
  }
  // Disabled during the saving so that the user cannot start something else here that changes the
  // drive list. It is enabled again before the result is looked at, so a failure does not leave it
  // locked.
  setEnabled(false);
  ProcessMainFormMessages();
  const int error = SaveSessionFile(*MainForm->DriveList, path, true);
  setEnabled(true);
  // Zero means saved; any other value is an errno code, which strerror turns into text for the
  // log.
  if (error) {
    DebugOutput(StrFormat("TDriveDlg.SaveSessionTo: %s not saved: %s", path.c_str(), std::strerror(error)), 1);
    return false;
  }
  ShowMessageBox(Translate("SALVIQ session sucessfully saved."), Translate("ql_information"), MsgKind::Information);
  return true;
}

void TDriveDlg::MenuLoadSessionClick() {
  TOpenDialogW dialog(this);
  dialog.Title = Translate("Load SALVIQ session");
  dialog.SetFilter(Translate("SALVIQ session files (*.zqp)|*.zqp|All files|*.*"));
  dialog.DefaultExt = Utf8ToUtf16(kSessionFileExtension);
  dialog.SetInitialDir(DocumentsFolder());
  if (dialog.Execute()) LoadSessionFrom(dialog.FileName());
}

// Replaces the drive list with the one from a session file. The opened flag and the return value
// differ: a file can be opened and still fail to load. The callback lets the program forget its
// current drive before the list is cleared; LoadSessionFile decides when to call it.
bool TDriveDlg::LoadSessionFrom(const std::string& path) {
  if (!MainForm || !MainForm->DriveList) return false;
  setEnabled(false);
  bool opened = false;
  const bool loaded = LoadSessionFile(*MainForm->DriveList, path, MainForm->DeviceList, true, &opened, [this] {
    host_->ForgetDrive();
    MainForm->DriveList->Clear();
  });
  // Refilled even if loading failed after the file was opened, because the callback may have
  // cleared the drives whose addresses the trees hold. This happens before the dialog is enabled,
  // so no outdated entry can be clicked.
  if (opened) FillTrees();
  setEnabled(true);
  if (!opened) DebugOutput(StrFormat("TDriveDlg.LoadSessionFrom: cannot open %s", path.c_str()), 1);
  if (loaded)
    ShowMessageBox(Translate("SALVIQ session sucessfully loaded."), Translate("ql_information"), MsgKind::Information);
  return loaded;
}
