// The main window of `recovery`: owns the options, the device and drive
// lists and the signature database, shows the browsed drive in the folder
// tree and the file list, and carries the program's commands. The engine
// reaches it through TMainFormSurface.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <map>
#include <memory>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/mainsurface.h"
#include "ui/messagepump.h"

class QAction;
class QActionGroup;
class QFrame;
class QHBoxLayout;
class QLabel;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolButton;
class QAbstractItemView;
class QTreeView;
class QVBoxLayout;
class TCaptionPanel;
class TCustomDirectory;
class TCustomFile;
class TStream;
class TImageList;
class TPictureLabel;
class TFileListView;
class TTreeModel;
class IMainFormServices;

class TMainForm : public QMainWindow, public TMainFormSurface {
  Q_OBJECT

 public:
  // Builds the window and runs its creation steps with the program folder
  // of the running program.
  explicit TMainForm(QWidget* parent = nullptr);
  // The same with another program folder (ending in "/"), where the
  // registry reset file, the signature database and the "lif" folder are
  // looked for.
  explicit TMainForm(const std::string& programFolder, QWidget* parent = nullptr);
  ~TMainForm() override;

  // TMainFormSurface.
  void ProcessMessages() override;
  int MapIconIndex(int index) override;
  void SetEnabled(bool enabled) override;
  bool Enabled() const override;

  // 1: no drive open; 2: browsing a drive.
  void SetBrowseState(int state);
  // Hands the options to the window and the engine.
  void ApplyOptions();
  // Builds CaptionText and shows it.
  void UpdateCaption();
  // 1 large icons, 2 small icons.
  void SetViewStyle(int style);
  const std::u16string& CaptionText() const { return captionText_; }
  // The first activation has run.
  bool Activated() const { return activated_; }

  // Commands other windows run.
  // "Open &drive...".
  void MenuDriveClick();
  // "&Find...": the find dialog for the current drive.
  void MenuFindClick();
  // "&Help topics".
  void MenuHelpTopicsClick();
  // "&Save to...": SaveData.
  void MenuSaveToClick();
  // "&Find lost data..." and its button: FindLostData(true).
  void MenuFindLostDataClick();
  // Runs the current drive's lost-data search (nothing unless the branding
  // enables it): ask tells whether the search asks for a cluster range, the
  // program's progress dialog shows its progress. After a search that ran,
  // the Lost and Other Lost nodes are emptied and collapsed, and each whose
  // folder holds anything is selected, focused and expanded one level.
  void FindLostData(bool ask);
  // Drives: detection and opening.
  // Empties the device and drive lists and detects devices and their drives
  // under the progress dialog; false when the user cancelled.
  bool DetectDevicesAndDrives();
  // Opens the drive the drive dialog chose: both trees show it.
  void OpenChosenDrive();
  // Empties both trees and drops the folder tree's selection.
  void ClearTrees();
  // Rebuilds both trees for the current drive and shows its root folder.
  void RefreshTrees();
  // Enables the item commands for the selection of the two trees.
  void UpdateCommandStates();
  // Puts the current drive into both trees: the file list's columns, the
  // five top folders under the progress dialog, the first node selected.
  void AddDriveToTreeLeft();
  // Expands the selected folder node and selects its child node that shows
  // folder (without showing it: the caller does). False when the selected
  // node has no such child.
  bool SelectChildFolder(TCustomDirectory* folder);
  // Renames node's item to newName unless another item of its folder (or
  // the item itself) already has that name: then the node keeps the old
  // name, a message says so and the result is false.
  bool RenameItem(ITreeNode* node, const std::u16string& newName);
  // "Up Folder": selects the parent node of the selected folder node and
  // shows its folder; nothing at a top node.
  void ButtonParentDirClick();
  // Saves the selected nodes of the tree that holds FocusedItem through
  // their drive's saving engine.
  void SaveData();
  // Wipes the selected nodes of the tree that holds FocusedItem on a
  // logical drive, after asking, and shows the wipe report.
  void Wipe();

  // The wizard's side. The main window returns to its no-drive state.
  void ForgetDrive();
  // Shows or hides "Open &drive..." (hidden while the wizard runs; shown
  // again only where the branding shows it).
  void ShowOpenDriveCommand(bool show);
  // The wizard closed: "Open &drive..." and the Wizard button come back and
  // the window takes the width and left it had before the wizard started.
  void WizardClosed();
  // Width, height, left and top before the wizard made room for itself.
  QRect SavedBounds;

  // Enables "&Email recovery...".
  void SetEmailRecoveryEnabled(bool enabled);

  // The folder tree as the welcome and find dialogs use it.
  void FocusTreeLeft();
  // Selects node and shows its folder in the file list.
  void SelectTreeLeftNode(ITreeNode* node);
  // Expands node one level.
  void ExpandTreeLeftNode(ITreeNode* node);
  // After a search: empties and collapses the Searched node, enables the
  // window, selects the node, shows its folder and expands it one level.
  void ShowSearchResults();
  // Removes node's child nodes, collapses it and marks its folder's
  // subfolders as no longer in the tree.
  void ResetTreeLeftNode(ITreeNode* node);
  // The folder pictures (16 x 16) of the trees.
  TImageList* ImageListSmallFolders() const { return imageListSmallFolders_; }
  TImageList* ImageListLargeFolders() const { return imageListLargeFolders_; }

  // The first activation (language, administrator warning, the branding
  // library's hook, update picture, caption, wizard or welcome dialog). The
  // window runs it once when it is first shown; later calls do nothing.
  void FormActivate();
  // Replaces the dialogs and system services the window uses (not owned;
  // nullptr restores the program's own). For tests.
  void SetServices(IMainFormServices* services);

  // Fills the file list with folder's children, reading them first when
  // needed, and applies the condition filter. Rows are filled by their items
  // when they are first shown.
  void ShowFolder(TCustomDirectory* folder);
  // ShowFolder of the folder selected in the folder tree, with the status
  // bar; an empty list without exactly one selected folder.
  void ShowSelectedFolder();
  // Hides the file list's files whose condition is not in ConditionFilter;
  // folders stay.
  void ApplyConditionFilter();
  // Widens the file list's date and number columns to their shown cells.
  void WidenColumnsToContents();
  // The path of a folder-tree node as the tree shows it.
  static std::u16string TreePath(const ITreeNode* node);
  // Object count and size of the selection or the shown folder.
  void UpdateStatusBar();
  // Shows the memory in use in the third status panel (the timer runs it
  // every 3000 ms).
  void Timer1Timer();

  // State of the file list and of the commands (read by other windows).
  bool DevicesDetected = false;
  bool Editing = false;
  // The node last focused in either tree; nullptr when none.
  ITreeNode* FocusedItem = nullptr;
  // Column the file list is sorted by (0 name, 1 size, 2 date, 5 type) and
  // its direction.
  int SortColumn = 0;
  bool SortAscending = true;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A command of a menu: its item, whether this build carries it out, and
  // its picture in the menu picture list (-1 none).
  struct Command {
    QAction* action = nullptr;
    bool built = false;
    int image = -1;
    // Left alone by SetBrowseState (the items of "&View" and "&Help").
    bool keep = false;
  };

  // Creation.
  void FormCreate();
  void BuildWindow();
  void BuildMenus();
  void BuildPopupMenu();
  void BuildToolbar1();
  void BuildLeftToolbar();
  void BuildPages();
  void BuildStatusBar();
  void ConnectTrees();
  // The folder tree and the file list.
  std::array<QAbstractItemView*, 2> TreeViews() const;
  QAction* AddCommand(QMenu* menu, const char* name, const char* caption, const char* shortcut, int image,
                      void (TMainForm::*handler)());
  QAction* AddSubmenu(QMenu* menu, const char* name, const char* caption, int image, QMenu** submenu);
  QToolButton* AddButton(QWidget* parent, const char* name, const char* caption, void (TMainForm::*handler)(),
                         bool built);
  void LoadTreeImages();
  void ResetOptions();
  void LogStart();
  void LoadSignaturesAndLanguages();

  // Branding of the look (creation steps 10 to 22).
  void ApplyBranding();
  void LoadMenuImages();
  void ApplyLogoAndGlyphs();
  void MoveButtonsToToolbar1();
  void HideDisabledButtons();
  void ApplyColours();
  void ApplyButtonLook();
  void HideEmptyMenus();
  void ApplyStartSize();
  void Assign(const char* picture, QObject* control);

  // First activation.
  bool ChooseLanguage();
  bool SwitchByLangID(int32_t id);
  void ApplyLanguageSwitches(bool languageSet);
  bool RunAfterLanguageHook();
  void SetUpUpdatePicture();
  void OfferWizardOrWelcome();

  // Commands.
  void EnableCommand(const char* name, bool enabled);
  void EnableButton(QToolButton* button, bool enabled);
  QAction* Action(const char* name) const;
  void HideCommand(const char* name);
  void MenuExitClick();
  void MenuOptionsClick();
  void MenuLaunchWizardClick();
  void LaunchWizard();
  void MenuRunUpdateClick();
  void MenuWebsitelinkClick();
  // The information commands (ui/mainforminfo.cpp): the item properties
  // dialog for FocusedItem, the drive information dialog for currDev, the
  // system information dialog and the about box.
  void MenuPropertiesClick();
  void MenuDrvInfoClick();
  void MenuSysInfoClick();
  void MenuAboutClick();
  void MenuEmailrecoveryClick();
  void MenuToolbarClick();
  void MenuStatusbarClick();
  void MenuConditionClick();
  void MenuLargeIconsClick();
  void MenuSmallIconsClick();
  void MenuArrangeClick();
  void ImageLogoClick();
  void ImageUpdateBuyClick();
  void Resort();
  void ComputeConditionFilter();
  void MenuRenameClick();
  void MenuSaveAndViewClick();
  // "&file...", "&View...", the View button, double click or Enter on a
  // file: the viewer shows the focused file by its type; when it cannot,
  // ButtonViewClick opens the file outside.
  void MenuViewAsFileClick();
  // "&text..." and "&hex dump...": the viewer shows the focused file as
  // text or as a hex dump.
  void MenuViewAsTextClick();
  void MenuViewAsHexClick();
  // Saves the one selected file of the file list into the private temporary
  // folder and opens it with the desktop's handler (programs are not run).
  void ButtonViewClick();
  // The file FocusedItem carries; nullptr when it carries none.
  TCustomFile* FocusedFile() const;
  // Asks whether a file of more than 10 MiB is to be shown; true to go on.
  bool ConfirmLargeView(TStream& stream) const;
  void MenuSelectAllClick();
  void MenuInvertselectionClick();
  // "Prin&t file list...": the print dialog (landscape), then the report of
  // the selected folder on the chosen printer.
  void MenuPrintFileListClick();
  // "Sa&ve file list...": the save dialog, then the report of the selected
  // folder as a text file (never on the device being recovered).
  void MenuSaveFileListClick();
  // The file-list report of the one selected folder node: asks whether it
  // is to be recursive and builds it under the progress dialog. Nothing
  // without exactly one selected folder node, or when building failed.
  std::optional<std::vector<std::u16string>> WriteFileListReport();
  // The view (file list or folder tree) of the tree that holds FocusedItem.
  QAbstractItemView* FocusedView() const;

  // Trees.
  void TreeLeftExpanding(const QModelIndex& index);
  void TreeLeftAfterSelectionChange();
  void TreeLeftExpanded(const QModelIndex& index, bool expanded);
  // A tree's focused node changed: FocusedItem, command states, status bar.
  void TreeItemFocused(TTreeModel* model, const QModelIndex& index);
  // Double click or Enter in the file list: a folder row opens the folder.
  void TreeRightDblClick();
  // Keys of the file list: Enter opens, Backspace goes up a folder (unless
  // an edit runs), a released key updates the command states. True when the
  // key was used.
  bool TreeRightKey(QEvent* event);
  void TreeRightHeaderColumnClick(int section);
  // The text of a committed in-place edit of node's cell in section.
  void TreeEndEditItem(ITreeNode& node, int section, const std::u16string& text);
  // Takes FocusedItem from the tree that has the keyboard focus, updates the
  // command states and opens the popup menu at the point of view.
  void PopupMenuBrowseFilePopup(TTreeModel* model, QAbstractItemView* view, const QPoint& at);
  void ApplyTreeImages();
  QVariant FolderPicture(int imageIndex, bool large) const;
  void FormResize();

  std::string programFolder_;
  std::u16string captionText_;
  bool activated_ = false;
  bool openDriveHiddenByWizard_ = false;
  bool activationQueued_ = false;
  bool expanding_ = false;
  bool showingFolder_ = false;
  IMainFormServices* services_ = nullptr;
  std::unique_ptr<IMainFormServices> programServices_;
  TQtMessagePump pump_;

  TImageList* imageListSmallFolders_ = nullptr;
  TImageList* imageListLargeFolders_ = nullptr;
  std::map<std::string, Command> commands_;
  std::map<QToolButton*, bool> buttonBuilt_;
  QActionGroup* iconStyleGroup_ = nullptr;
  bool keepGroup_ = false;  // while the menus are built

  // Controls, named as the window's design names them.
  QFrame* toolbar1_ = nullptr;
  QHBoxLayout* toolbar1Layout_ = nullptr;
  QToolButton* buttonOpenDrive_ = nullptr;
  QToolButton* buttonWizard_ = nullptr;
  QToolButton* buttonHelp_ = nullptr;
  QToolButton* buttonAbout_ = nullptr;
  QToolButton* buttonExit_ = nullptr;
  QFrame* seperator1_ = nullptr;
  TPictureLabel* imageLogo_ = nullptr;
  TPictureLabel* imageUpdateBuy_ = nullptr;
  QFrame* seperator3_ = nullptr;
  QFrame* leftToolbar_ = nullptr;
  QFrame* leftPanel_ = nullptr;
  QVBoxLayout* leftPanelLayout_ = nullptr;
  QToolButton* buttonParentDir_ = nullptr;
  QToolButton* buttonView_ = nullptr;
  QToolButton* buttonSaveTo_ = nullptr;
  QToolButton* buttonFindLostData_ = nullptr;
  QToolButton* buttonFind_ = nullptr;
  QToolButton* buttonWipe_ = nullptr;
  QStackedWidget* notebook1_ = nullptr;
  QWidget* browserPage_ = nullptr;
  QWidget* dummyPage_ = nullptr;
  QLabel* image3_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QTreeView* treeLeftView_ = nullptr;
  TFileListView* treeRightView_ = nullptr;
  TTreeModel* treeLeftModel_ = nullptr;
  TTreeModel* treeRightModel_ = nullptr;
  const TTreeModel* focusedModel_ = nullptr;  // the tree FocusedItem belongs to
  TCaptionPanel* elHeader2_ = nullptr;
  TCaptionPanel* statusPanels_[3] = {};
  QMenu* popupMenu_ = nullptr;
  QTimer* timer1_ = nullptr;
};
