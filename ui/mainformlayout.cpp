// The main window's controls as designed: menus, the two tool bars, the
// notebook with the browser and the background page, the status bar, the
// popup menu of the trees and the memory timer. Branding changes them
// afterwards (mainformbranding.cpp).
#include <QActionGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/translate.h"
#include "ui/captionpanel.h"
#include "ui/mainform.h"
#include "ui/picturelabel.h"
#include "ui/filelistview.h"
#include "ui/tcolor.h"
#include "ui/treemodel.h"

namespace {

// Decodes the UTF-8 text and looks up no translation, so controls built here carry their captions
// as written, including a placeholder such as $productnameshort$.
QString English(const char* text) { return QString::fromUtf8(text); }

// Indexes of the menu pictures (the order of ImageListMenu).
enum MenuImage : int {
  // The values count up by one from 0 and serve as positions in the picture list, so miExit is 7
  // and miSmallIcons is 25. Inserting or moving a name shifts the pictures of the names after it
  // unless the list changes in the same way. Commands without a picture pass -1.
  miInvertSel = 0,
  miSelectAll,
  miLaunchWizard,
  miHelpTopics,
  miWebsite,
  miDriveInfo,
  miSystemInfo,
  miExit,
  miFindFiles,
  miOpenDrive,
  miOptions,
  miPrintFileList,
  miProperties,
  miRename,
  miSaveAndView,
  miSaveFileList,
  miSaveTo,
  miViewAsFile,
  miViewAsHex,
  miViewAsText,
  miFindLostData,
  miArrangeItems,
  miDetails,
  miLargeIcons,
  miList,
  miSmallIcons,
};

// Widths in pixels, indexed by panel number in BuildStatusBar. The last one is only a preferred
// width, since that panel also takes the spare room.
constexpr int kStatusPanelWidths[3] = {300, 120, 150};

// The parent owns the new panel, so callers keep plain pointers and never delete it.
QFrame* NewPanel(QWidget* parent, const char* name) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(English(name));
  // A child widget is otherwise transparent to its parent; with the fill on, a palette colour set
  // on the panel shows, as the white of leftPanel_ does.
  panel->setAutoFillBackground(true);
  return panel;
}

}  // namespace

// The order matters. The tool bars and pages must exist before they go into the layouts, and
// ConnectTrees comes after BuildPages, which creates the views and their models. BuildPopupMenu
// follows BuildMenus because both work with keepGroup_, which BuildMenus leaves false.
void TMainForm::BuildWindow() {
  setObjectName(QStringLiteral("MainForm"));
  setToolTip(English(TranslateLater("Press F1 for help")));
  BuildMenus();
  BuildPopupMenu();
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  // Without margins and spacing the tool bars and the pages touch each other and the window's
  // edges.
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  BuildToolbar1();
  column->addWidget(toolbar1_);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  BuildLeftToolbar();
  row->addWidget(leftToolbar_);
  BuildPages();
  // Stretch 1 gives the notebook the width that the left tool bar leaves; the same factor on the
  // row below gives it the height under the top tool bar.
  row->addWidget(notebook1_, 1);
  column->addLayout(row, 1);
  setCentralWidget(central);
  BuildStatusBar();
  ConnectTrees();
  timer1_ = new QTimer(this);
  timer1_->setObjectName(QStringLiteral("Timer1"));
  // The timer repeats every 3 seconds until it is stopped; the first call comes one interval after
  // the start, once the event loop runs.
  timer1_->setInterval(3000);
  connect(timer1_, &QTimer::timeout, this, &TMainForm::Timer1Timer);
  timer1_->start();
}

// Creates the action, owned by the menu, and records it in commands_ under its name. Names must be
// unique across the menu bar and the popup menu, because a second command with the same name would
// overwrite the first one's record. A null shortcut or handler is allowed. The picture number is
// only stored here; no icon is set.
QAction* TMainForm::AddCommand(QMenu* menu, const char* name, const char* caption, const char* shortcut, int image,
                               void (TMainForm::*handler)()) {
  auto* action = new QAction(English(caption), menu);
  action->setObjectName(English(name));
  if (shortcut) action->setShortcut(QKeySequence(English(shortcut)));
  menu->addAction(action);
  // The signal triggered comes from a user's choice, not from setChecked, so the initial ticks set
  // in BuildMenus do not run the handlers.
  if (handler) connect(action, &QAction::triggered, this, handler);
  Command& command = commands_[name];
  command.action = action;
  // A command without a handler counts as not built and starts disabled.
  command.built = handler != nullptr;
  command.image = image;
  // Taken from the menu under construction: topMenu sets the flag, and commands added afterwards
  // inherit it.
  command.keep = keepGroup_;
  action->setEnabled(command.built);
  return action;
}

// Returns the action that opens the submenu and hands the submenu itself back through the last
// parameter, which must not be null. The entry counts as built although it has no handler, because
// opening the submenu is its whole task.
QAction* TMainForm::AddSubmenu(QMenu* menu, const char* name, const char* caption, int image, QMenu** submenu) {
  *submenu = menu->addMenu(English(caption));
  QAction* action = (*submenu)->menuAction();
  action->setObjectName(English(name));
  Command& command = commands_[name];
  command.action = action;
  command.built = true;
  command.image = image;
  command.keep = keepGroup_;
  return action;
}

// Builds the menus from left to right. Each topMenu call changes keepGroup_ for the commands after
// it, so a menu's commands must be added before the next topMenu call.
void TMainForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("ElMainMenu1"));
  auto topMenu = [&](const char* name, const char* caption, bool keep) {
    QMenu* menu = bar->addMenu(English(caption));
    menu->setObjectName(English(name));
    menu->menuAction()->setObjectName(English(name));
    // True for View and Help, false for Object, Edit, Info and Tools. Submenus get the value of
    // the menu they belong to, so the arrange commands carry true.
    keepGroup_ = keep;
    return menu;
  };

  QMenu* object = topMenu("MenuObject", TranslateLater("&Object"), false);
  AddCommand(object, "MenuDrive", TranslateLater("Open &drive..."), "Ctrl+O", miOpenDrive, &TMainForm::MenuDriveClick);
  object->addSeparator();
  AddCommand(object, "MenuRename", TranslateLater("&Rename..."), "F2", miRename, &TMainForm::MenuRenameClick);
  AddCommand(object, "MenuProperties", TranslateLater("&Properties..."), nullptr, miProperties,
             &TMainForm::MenuPropertiesClick);
  // AddSubmenu fills this pointer, so it has to run before the first command is added to viewAs.
  QMenu* viewAs = nullptr;
  AddSubmenu(object, "MenuViewAs", TranslateLater("&View as..."), -1, &viewAs);
  AddCommand(viewAs, "MenuViewAsFile", TranslateLater("&file..."), "Ctrl+V", miViewAsFile,
             &TMainForm::MenuViewAsFileClick);
  AddCommand(viewAs, "MenuViewAsText", TranslateLater("&text..."), "Ctrl+T", miViewAsText,
             &TMainForm::MenuViewAsTextClick);
  AddCommand(viewAs, "MenuViewAsHex", TranslateLater("&hex dump..."), "Ctrl+H", miViewAsHex,
             &TMainForm::MenuViewAsHexClick);
  AddCommand(object, "MenuSaveTo", TranslateLater("&Save to..."), "Ctrl+S", miSaveTo, &TMainForm::MenuSaveToClick);
  AddCommand(object, "MenuSaveAndView", TranslateLater("Save &and view..."), "Ctrl+E", miSaveAndView,
             &TMainForm::MenuSaveAndViewClick);
  object->addSeparator();
  AddCommand(object, "MenuPrintFileList", TranslateLater("Prin&t file list..."), "Ctrl+P", miPrintFileList,
             &TMainForm::MenuPrintFileListClick);
  AddCommand(object, "MenuSaveFileList", TranslateLater("Sa&ve file list..."), "Ctrl+L", miSaveFileList,
             &TMainForm::MenuSaveFileListClick);
  object->addSeparator();
  AddCommand(object, "MenuFind", TranslateLater("&Find..."), nullptr, miFindFiles, &TMainForm::MenuFindClick);
  AddCommand(object, "MenuOptions", TranslateLater("&Options..."), nullptr, miOptions, &TMainForm::MenuOptionsClick);
  object->addSeparator();
  AddCommand(object, "MenuExit", TranslateLater("E&xit"), nullptr, miExit, &TMainForm::MenuExitClick);

  QMenu* edit = topMenu("MenuEdit", TranslateLater("&Edit"), false);
  AddCommand(edit, "MenuSelectAll", TranslateLater("Select &all"), "Ctrl+A", miSelectAll, &TMainForm::MenuSelectAllClick);
  AddCommand(edit, "MenuInvertselection", TranslateLater("&Invert selection"), nullptr, miInvertSel,
             &TMainForm::MenuInvertselectionClick);

  QMenu* view = topMenu("MenuView", TranslateLater("&View"), true);
  for (auto [name, caption, handler] : {std::tuple{"MenuToolbar", TranslateLater("&Toolbar"), &TMainForm::MenuToolbarClick},
                                        std::tuple{"MenuStatusbar", TranslateLater("Stat&us bar"),
                                                   &TMainForm::MenuStatusbarClick}}) {
    QAction* action = AddCommand(view, name, caption, nullptr, -1, handler);
    action->setCheckable(true);
    // Ticked from the start, to match bars that are visible when the window is built.
    action->setChecked(true);
  }
  view->addSeparator();
  // These four share one handler and belong to no action group, so any combination can be ticked.
  // They start unticked.
  for (auto [name, caption] : {std::pair{"MenuCondGood", TranslateLater("Condition &good")},
                               std::pair{"MenuCondFair", TranslateLater("Condition &fair")},
                               std::pair{"MenuCondPoor", TranslateLater("Condition &poor")},
                               std::pair{"MenuCondUnknown", TranslateLater("Condition u&nknown")}})
    AddCommand(view, name, caption, nullptr, -1, &TMainForm::MenuConditionClick)->setCheckable(true);
  view->addSeparator();
  // An action group is exclusive by default: ticking one icon style unticks the other. The group
  // is kept in a member, unlike the two arrange groups, which are reached here only through local
  // pointers and owned by the window.
  iconStyleGroup_ = new QActionGroup(this);
  for (auto [name, caption, image, handler] :
       {std::tuple{"MenuLargeIcons", TranslateLater("&Large icons"), int(miLargeIcons), &TMainForm::MenuLargeIconsClick},
        std::tuple{"MenuSmallIcons", TranslateLater("&Small icons"), int(miSmallIcons),
                   &TMainForm::MenuSmallIconsClick}}) {
    QAction* action = AddCommand(view, name, caption, nullptr, image, handler);
    action->setCheckable(true);
    iconStyleGroup_->addAction(action);
  }
  Action("MenuSmallIcons")->setChecked(true);
  view->addSeparator();
  QMenu* arrange = nullptr;
  AddSubmenu(view, "MenuArrange", TranslateLater("&Arrange items..."), miArrangeItems, &arrange);
  // The sort key and the direction have separate groups, so one of each can be ticked together,
  // such as by size and descending. With a single group, choosing a direction would untick the
  // key.
  auto* byGroup = new QActionGroup(this);
  for (auto [name, caption] : {std::pair{"MenuArrangebyName", TranslateLater("by &name")},
                               std::pair{"MenuArangebydate", TranslateLater("by &date")},
                               std::pair{"MenuArrangebySize", TranslateLater("by &size")},
                               std::pair{"MenuArrangebytype", TranslateLater("by &type")}}) {
    // The four keys and the two directions call the same handler, which gets no argument telling
    // which entry was chosen.
    QAction* action = AddCommand(arrange, name, caption, nullptr, -1, &TMainForm::MenuArrangeClick);
    action->setCheckable(true);
    byGroup->addAction(action);
  }
  arrange->addSeparator();
  auto* orderGroup = new QActionGroup(this);
  for (auto [name, caption] : {std::pair{"MenuArrangeAscendingOrder", TranslateLater("&ascending order")},
                               std::pair{"MenuArrangeDescendingOrder", TranslateLater("&descending order")}}) {
    QAction* action = AddCommand(arrange, name, caption, nullptr, -1, &TMainForm::MenuArrangeClick);
    action->setCheckable(true);
    orderGroup->addAction(action);
  }
  // The starting order is by name, ascending. Setting the ticks does not emit triggered, so no
  // sorting is started from here.
  Action("MenuArrangebyName")->setChecked(true);
  Action("MenuArrangeAscendingOrder")->setChecked(true);

  QMenu* info = topMenu("MenuInfo", TranslateLater("&Info"), false);
  AddCommand(info, "MenuDrvInfo", TranslateLater("&Drive info..."), nullptr, miDriveInfo,
             &TMainForm::MenuDrvInfoClick);
  AddCommand(info, "MenuSysInfo", TranslateLater("&System info..."), nullptr, miSystemInfo,
             &TMainForm::MenuSysInfoClick);

  QMenu* tools = topMenu("MenuTools", TranslateLater("&Tools"), false);
  AddCommand(tools, "MenuFindLostData", TranslateLater("&Find lost data..."), nullptr, miFindLostData,
             &TMainForm::MenuFindLostDataClick);
  AddCommand(tools, "MenuEmailrecovery", TranslateLater("&Email recovery..."), nullptr, -1,
             &TMainForm::MenuEmailrecoveryClick);

  QMenu* help = topMenu("MenuHelp", TranslateLater("&Help"), true);
  AddCommand(help, "MenuHelpTopic", TranslateLater("&Help topics"), "F1", miHelpTopics,
             &TMainForm::MenuHelpTopicsClick);
  AddCommand(help, "MenuLaunchWizard", TranslateLater("Launch &Wizard"), nullptr, miLaunchWizard,
             &TMainForm::MenuLaunchWizardClick);
  AddCommand(help, "MenuRunUpdate", TranslateLater("&Update Now"), nullptr, -1, &TMainForm::MenuRunUpdateClick);
  // Hidden after it is created, yet still recorded in commands_, so it can be found by name and
  // shown later.
  AddCommand(help, "MenuWebsitelink", TranslateLater("$productnameshort$ web &site"), nullptr, miWebsite,
             &TMainForm::MenuWebsitelinkClick)
      ->setVisible(false);
  help->addSeparator();
  AddCommand(help, "MenuAbout", TranslateLater("&About..."), nullptr, -1, &TMainForm::MenuAboutClick);
  // Reset because Help left the flag true; otherwise the popup commands built next would inherit
  // it.
  keepGroup_ = false;
}

// Most entries repeat menu bar commands under Popup names, which keeps their records in commands_
// apart. They pass no shortcuts; keys such as F2 stay with the menu bar entries.
void TMainForm::BuildPopupMenu() {
  popupMenu_ = new QMenu(this);
  popupMenu_->setObjectName(QStringLiteral("PopupMenuBrowseFile"));
  // Calls SaveData directly, whereas the menu bar entry and the Save button go through
  // MenuSaveToClick.
  AddCommand(popupMenu_, "PopupSaveTo", TranslateLater("&Save to..."), nullptr, miSaveTo, &TMainForm::SaveData);
  AddCommand(popupMenu_, "PopupSaveAndView", TranslateLater("Save &and view..."), nullptr, miSaveAndView,
             &TMainForm::MenuSaveAndViewClick);
  AddCommand(popupMenu_, "PopupProperties", TranslateLater("&Properties..."), nullptr, miProperties,
             &TMainForm::MenuPropertiesClick);
  AddCommand(popupMenu_, "PopupRename", TranslateLater("&Rename..."), nullptr, miRename, &TMainForm::MenuRenameClick);
  AddCommand(popupMenu_, "PopupWipe", TranslateLater("Wipe"), nullptr, -1, &TMainForm::Wipe);
  popupMenu_->addSeparator();
  AddCommand(popupMenu_, "PopupView", TranslateLater("&View..."), nullptr, miViewAsFile,
             &TMainForm::MenuViewAsFileClick);
  AddCommand(popupMenu_, "PopupViewAsText", TranslateLater("View as &text..."), nullptr, miViewAsText,
             &TMainForm::MenuViewAsTextClick);
  AddCommand(popupMenu_, "PopupViewAsHex", TranslateLater("View as &hex dump..."), nullptr, miViewAsHex,
             &TMainForm::MenuViewAsHexClick);
}

// The caller states through built whether the button works; unlike in AddCommand, this is not
// derived from the handler. The value is kept in buttonBuilt_ and decides whether the button
// starts enabled.
QToolButton* TMainForm::AddButton(QWidget* parent, const char* name, const char* caption,
                                  void (TMainForm::*handler)(), bool built) {
  auto* button = new QToolButton(parent);
  button->setObjectName(English(name));
  button->setText(English(caption));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setAutoRaise(true);
  // Starts from the button's own palette and changes only these colours. Background and text are
  // set together, since a dark desktop theme's light text would be unreadable on white.
  QPalette white = button->palette();
  white.setColor(QPalette::Button, Qt::white);
  white.setColor(QPalette::Window, Qt::white);
  SetButtonTextColor(white, Qt::black);
  button->setPalette(white);
  // An auto-raised button draws its raised look only under the mouse, so the fill is what makes it
  // white at rest.
  button->setAutoFillBackground(true);
  if (handler) connect(button, &QToolButton::clicked, this, handler);
  buttonBuilt_[button] = built;
  button->setEnabled(built);
  return button;
}

// Fills the bar from left to right: buttons, separator, logo, free space, the update picture and a
// last separator. The order of the addWidget calls is the order on screen.
void TMainForm::BuildToolbar1() {
  toolbar1_ = NewPanel(this, "Toolbar1");
  toolbar1_->setFrameShape(QFrame::StyledPanel);
  toolbar1_->setFixedHeight(94);
  // The window may be narrower than the tool bar's content; the pictures on
  // the right then make room (FormResize).
  toolbar1_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  toolbar1Layout_ = new QHBoxLayout(toolbar1_);
  toolbar1Layout_->setContentsMargins(2, 2, 2, 2);
  toolbar1Layout_->setSpacing(2);
  buttonOpenDrive_ = AddButton(toolbar1_, "ButtonOpenDrive", TranslateLater("Open Drive"), &TMainForm::MenuDriveClick,
                               true);
  buttonWizard_ = AddButton(toolbar1_, "ButtonWizard", TranslateLater("Wizard"), &TMainForm::MenuLaunchWizardClick,
                            true);
  buttonHelp_ = AddButton(toolbar1_, "ButtonHelp", TranslateLater("Help"), &TMainForm::MenuHelpTopicsClick, true);
  buttonAbout_ = AddButton(toolbar1_, "ButtonAbout", TranslateLater("About"), &TMainForm::MenuAboutClick, true);
  buttonExit_ = AddButton(toolbar1_, "ButtonExit", TranslateLater("Exit"), &TMainForm::MenuExitClick, true);
  for (QToolButton* b : {buttonOpenDrive_, buttonWizard_, buttonHelp_, buttonAbout_, buttonExit_})
    toolbar1Layout_->addWidget(b);
  seperator1_ = NewPanel(toolbar1_, "Seperator1");
  toolbar1Layout_->addWidget(seperator1_);
  imageLogo_ = new TPictureLabel(toolbar1_);
  imageLogo_->setObjectName(QStringLiteral("ImageLogo"));
  imageLogo_->SetAction([this] { ImageLogoClick(); });
  toolbar1Layout_->addWidget(imageLogo_);
  // Takes the spare width, which pushes the items added after it to the right edge.
  toolbar1Layout_->addStretch(1);
  imageUpdateBuy_ = new TPictureLabel(toolbar1_);
  imageUpdateBuy_->setObjectName(QStringLiteral("ImageUpdateBuy"));
  imageUpdateBuy_->SetAction([this] { ImageUpdateBuyClick(); });
  toolbar1Layout_->addWidget(imageUpdateBuy_);
  seperator3_ = NewPanel(toolbar1_, "Seperator3");
  toolbar1Layout_->addWidget(seperator3_);
  // Events for the bar reach the window's event filter before the bar itself handles them.
  toolbar1_->installEventFilter(this);
}

void TMainForm::BuildLeftToolbar() {
  leftToolbar_ = NewPanel(this, "LeftToolbar");
  // At least 150 pixels, wider when a button's text needs it.
  leftToolbar_->setMinimumWidth(150);
  // With a fixed policy the layout uses the width the content asks for, but not less than the
  // minimum: content asking for 130 gets 150, content asking for 180 gets 180.
  leftToolbar_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  auto* outer = new QVBoxLayout(leftToolbar_);
  outer->setContentsMargins(6, 6, 6, 6);
  leftPanel_ = NewPanel(leftToolbar_, "LeftToolbarPanel");
  // Only the inner panel turns white; the outer margins of 6 pixels leave a border in the tool
  // bar's own colour.
  QPalette white = leftPanel_->palette();
  white.setColor(QPalette::Window, Qt::white);
  leftPanel_->setPalette(white);
  outer->addWidget(leftPanel_);
  leftPanelLayout_ = new QVBoxLayout(leftPanel_);
  leftPanelLayout_->setContentsMargins(4, 4, 4, 4);
  buttonParentDir_ = AddButton(leftPanel_, "ButtonParentDir", TranslateLater("Up Folder"), &TMainForm::ButtonParentDirClick, true);
  buttonView_ = AddButton(leftPanel_, "ButtonView", TranslateLater("View"), &TMainForm::MenuViewAsFileClick, true);
  buttonSaveTo_ = AddButton(leftPanel_, "ButtonSaveTo", TranslateLater("Save"), &TMainForm::MenuSaveToClick, true);
  buttonFindLostData_ =
      AddButton(leftPanel_, "ButtonFindLostData", TranslateLater("Find Lost Data"), &TMainForm::MenuFindLostDataClick, true);
  buttonFind_ = AddButton(leftPanel_, "ButtonFind", TranslateLater("Find Files"), &TMainForm::MenuFindClick, true);
  buttonWipe_ = AddButton(leftPanel_, "ButtonWipe", TranslateLater("Wipe"), &TMainForm::Wipe, true);
  for (QToolButton* b : {buttonParentDir_, buttonView_, buttonSaveTo_, buttonFindLostData_, buttonFind_, buttonWipe_}) {
    // Expanding makes the buttons equally wide whatever their captions, while their height stays
    // as the content needs.
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    leftPanelLayout_->addWidget(b);
  }
  // Collects the spare height below the last button, so the buttons stay together at the top.
  leftPanelLayout_->addStretch(1);
}

// Builds both pages of the notebook. On the browser page, views and models come first, then they
// are joined, and only then are the selection models passed on and TreeLeft and TreeRight set.
// Code that uses those two pointers must run after this method.
void TMainForm::BuildPages() {
  notebook1_ = new QStackedWidget(this);
  notebook1_->setObjectName(QStringLiteral("Notebook1"));

  browserPage_ = new QWidget(notebook1_);
  browserPage_->setObjectName(QStringLiteral("BrowserPage"));
  auto* browserLayout = new QVBoxLayout(browserPage_);
  browserLayout->setContentsMargins(0, 0, 0, 0);
  splitter_ = new QSplitter(Qt::Horizontal, browserPage_);
  splitter_->setObjectName(QStringLiteral("Splitter1"));
  browserLayout->addWidget(splitter_);

  treeLeftView_ = new QTreeView(splitter_);
  treeLeftView_->setObjectName(QStringLiteral("TreeLeft"));
  treeLeftView_->header()->setObjectName(QStringLiteral("ElHeader1"));
  // The window owns the model, because setting a model on a view does not transfer ownership.
  treeLeftModel_ = new TTreeModel(this);
  // One column, its name editable in place.
  treeLeftModel_->AddColumn({u"", 0, TColumnKind::Text, true, true});
  splitter_->addWidget(treeLeftView_);

  auto* right = new QWidget(splitter_);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(0);
  elHeader2_ = new TCaptionPanel(right);
  elHeader2_->setObjectName(QStringLiteral("ElHeader2"));
  rightLayout->addWidget(elHeader2_);
  treeRightView_ = new TFileListView(right);
  treeRightView_->setObjectName(QStringLiteral("TreeRight"));
  // Ctrl and Shift can select several rows in the file list; the folder tree keeps Qt's default of
  // a single selection.
  treeRightView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  treeRightModel_ = new TTreeModel(this);
  rightLayout->addWidget(treeRightView_);
  splitter_->addWidget(right);
  // Index 1 is the right side. The folder tree keeps factor 0, so when the window grows, the file
  // list takes the extra width.
  splitter_->setStretchFactor(1, 1);

  // Lets Qt measure one row and reuse its height, which keeps large trees fast. It holds only
  // while the rows really are equally high.
  treeLeftView_->setUniformRowHeights(true);
  treeLeftView_->setAllColumnsShowFocus(true);
  // TreeViews is called only after both view members are set.
  for (QAbstractItemView* view : TreeViews()) {
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The view then emits a signal on a right click instead of handling the menu itself, which
    // leaves room for a popup menu of the window.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
  }
  treeLeftView_->setModel(treeLeftModel_);
  treeRightView_->setModel(treeRightModel_);
  // Must follow setModel, which gives the view a new selection model. Fetched earlier, the pointer
  // would not be the one the view uses for its rows.
  treeLeftModel_->SetSelectionModel(treeLeftView_->selectionModel());
  treeRightModel_->SetSelectionModel(treeRightView_->selectionModel());
  // The same objects under a second name: other methods, such as RenameItem, reach the rows
  // through these pointers.
  TreeLeft = treeLeftModel_;
  TreeRight = treeRightModel_;

  dummyPage_ = new QWidget(notebook1_);
  dummyPage_->setObjectName(QStringLiteral("DummyPage"));
  auto* dummyLayout = new QVBoxLayout(dummyPage_);
  dummyLayout->setContentsMargins(0, 0, 0, 0);
  image3_ = new QLabel(dummyPage_);
  image3_->setObjectName(QStringLiteral("Image3"));
  image3_->setScaledContents(true);
  image3_->setAlignment(Qt::AlignCenter);
  // The picture's own size is ignored, so a large background image is scaled to the page and
  // cannot force the window to grow.
  image3_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  dummyLayout->addWidget(image3_);

  // The browser page gets index 0 and the background page index 1. The first page added to a
  // stacked widget becomes the current one.
  notebook1_->addWidget(browserPage_);
  notebook1_->addWidget(dummyPage_);
}

// Creates the three panels from left to right. The loop count must match kStatusPanelWidths and
// may not exceed the size of statusPanels_.
void TMainForm::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("StatusBar1"));
  bar->setSizeGripEnabled(true);
  for (int i = 0; i < 3; ++i) {
    statusPanels_[i] = new TCaptionPanel(bar);
    statusPanels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    statusPanels_[i]->SetPreferredWidth(kStatusPanelWidths[i]);
    // The last panel reaches to the right edge, as status bars draw it.
    if (i == 2) statusPanels_[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Only the last panel has a stretch factor, so spare width goes to it while the first two stay
    // near 300 and 120 pixels. Widgets added this way can be covered for a while by a temporary
    // status bar message.
    bar->addWidget(statusPanels_[i], i == 2 ? 1 : 0);
  }
}
