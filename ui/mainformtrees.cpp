// The folder tree and the file list: their models and views, showing a
// folder, expanding folder nodes one level ahead, the condition filter, the
// status bar and the pictures of the two view styles.
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>
#include <QTreeView>
#include <algorithm>
#include <exception>

#include "core/debugbox.h"
#include "core/fileattr.h"
#include "core/iconmap.h"
#include "core/numbertext.h"
#include "core/options.h"
#include "core/pathutil.h"
#include "core/placeholders.h"
#include "core/shelltypes.h"
#include "core/strformat.h"
#include "core/translate.h"
#include "engine/model/customdirectory.h"
#include "engine/model/customfile.h"
#include "engine/model/modelflags.h"
#include "engine/model/modelswitches.h"
#include "ui/captionpanel.h"
#include "ui/filelistview.h"
#include "ui/imagelist.h"
#include "ui/mainform.h"
#include "ui/qstringconv.h"
#include "ui/shelltypes_qt.h"
#include "ui/treeitemdelegate.h"
#include "ui/treemodel.h"

namespace {

// Folds three cases into one nullptr: no node, a node without an item, and an item that is no
// directory. Callers therefore need a single test.
TCustomDirectory* FolderOf(const ITreeNode* node) {
  TCustomItem* item = node ? node->Data() : nullptr;
  return item ? item->AsDirectory() : nullptr;
}

// Keeps the busy cursor up for the life of the object.
class TBusyCursor {
 public:
  // Qt keeps override cursors on a stack, so these objects may nest: ShowSelectedFolder holds one
  // while UpdateStatusBar adds another. Each destructor takes off one entry, also when an
  // exception leaves the block.
  TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
  // A copy would restore the cursor a second time and take off an entry that belongs to someone
  // else.
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

constexpr int kSmallRowHeight = 19;

// The two view classes name their header differently; these overloads let the template below serve
// both.
QHeaderView* ColumnHeader(QTreeView* view) { return view->header(); }
QHeaderView* ColumnHeader(QTableView* view) { return view->horizontalHeader(); }

// Gives the columns a drive defines their widths and visibility in view; a
// column is never narrower than its caption.
template <class View>
void ApplyColumnsOnInsert(TTreeModel* model, View* view) {
  // Works on columns inserted after this call, so it must be connected before a drive defines its
  // columns. The view is the context object, which ends the connection when the view is destroyed.
  QObject::connect(model, &QAbstractItemModel::columnsInserted, view,
                   [model, view](const QModelIndex&, int first, int last) {
                     for (int c = first; c <= last; ++c) {
                       const TTreeColumn& column = model->Columns()[static_cast<size_t>(c)];
                       // A width of 0 or less keeps the view's default. Otherwise the larger value
                       // wins: a column of width 40 whose caption needs 62 becomes 62 wide.
                       if (column.Width > 0)
                         view->setColumnWidth(c, std::max(column.Width, ColumnHeader(view)->sectionSizeHint(c)));
                       view->setColumnHidden(c, !column.Visible);
                     }
                   });
}

}  // namespace

std::array<QAbstractItemView*, 2> TMainForm::TreeViews() const { return {treeLeftView_, treeRightView_}; }

// The views must already have their models, because setModel gives a view a new selection model
// and connections made to an earlier one would no longer report anything.
void TMainForm::ConnectTrees() {
  // Rows of the file list are added with just their item; this fills in the rest when the model
  // asks for a row that ShowFolder marked with FillLater.
  treeRightModel_->SetFiller([](ITreeNode& node) {
    if (TCustomItem* item = node.Data()) item->UpdateTreeItem(node);
  });
  connect(treeLeftModel_, &TTreeModel::expandRequested, treeLeftView_, &QTreeView::setExpanded);
  const std::pair<TTreeModel*, QAbstractItemView*> trees[] = {{treeLeftModel_, treeLeftView_},
                                                              {treeRightModel_, treeRightView_}};
  for (const auto& tree : trees) {
    TTreeModel* model = tree.first;
    QAbstractItemView* view = tree.second;
    connect(view, &QAbstractItemView::customContextMenuRequested, this,
            [this, model, view](const QPoint& at) { PopupMenuBrowseFilePopup(model, view, at); });
    // A node that goes away is no longer the focused one.
    auto forget = [this, model] {
      if (focusedModel_ == model) FocusedItem = nullptr;
    };
    // Both signals come before the nodes go, so FocusedItem is dropped while it is still valid. A
    // removal of other rows in the same tree drops it as well.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, forget);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, forget);
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, model](const QModelIndex& index) { TreeItemFocused(model, index); });
    // In-place editing: a click on a selected cell, F2 or the rename command.
    auto* delegate = new TTreeItemDelegate(view);
    // Editing tells TreeRightKey to leave Enter and Backspace to the cell editor.
    delegate->SetEditHooks([this] { Editing = true; }, [this] { Editing = false; });
    view->setItemDelegate(delegate);
    view->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    // The drive's top folders (Root, Deleted, Lost, ...) keep their names.
    model->SetEditHandler(
        [this](ITreeNode& node, int column, const std::u16string& text) { TreeEndEditItem(node, column, text); },
        [](const ITreeNode& node) { return node.Data() && node.Data()->Parent; });
  }
  // The order matters: TreeLeftExpanding puts the subfolders into the tree, and TreeLeftExpanded
  // then looks at the child count to decide on the open-folder picture.
  connect(treeLeftView_, &QTreeView::expanded, this, [this](const QModelIndex& index) {
    treeLeftModel_->NoteExpanded(index, true);
    TreeLeftExpanding(index);
    TreeLeftExpanded(index, true);
  });
  connect(treeLeftView_, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
    treeLeftModel_->NoteExpanded(index, false);
    TreeLeftExpanded(index, false);
  });
  connect(treeLeftView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { TreeLeftAfterSelectionChange(); });
  connect(treeRightView_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    UpdateCommandStates();
    UpdateStatusBar();
  });
  connect(treeRightView_, &QAbstractItemView::doubleClicked, this, [this] { TreeRightDblClick(); });
  connect(treeRightView_->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int section) { TreeRightHeaderColumnClick(section); });
  treeRightView_->installEventFilter(this);
  ApplyColumnsOnInsert(treeLeftModel_, treeLeftView_);
  ApplyColumnsOnInsert(treeRightModel_, treeRightView_);
}

// True means the key was used up here. While a cell is being edited, Enter and Backspace return
// false and so reach the editor. A release refreshes commands and status bar, since the press
// before it may have moved the selection.
bool TMainForm::TreeRightKey(QEvent* event) {
  if (event->type() == QEvent::KeyRelease) {
    UpdateCommandStates();
    UpdateStatusBar();
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    if (!Editing) TreeRightDblClick();
    return !Editing;
  }
  if (key == Qt::Key_Backspace) {
    if (!Editing) ButtonParentDirClick();
    return !Editing;
  }
  return false;
}

void TMainForm::PopupMenuBrowseFilePopup(TTreeModel* model, QAbstractItemView* view, const QPoint& at) {
  // The tree with the keyboard focus gives the focused item; a click into a
  // tree gives it the focus.
  view->setFocus();
  // Set here as well as in TreeItemFocused, because a right click on the row that is already
  // current does not change the current index and so sends no signal.
  FocusedItem = model->NodeOf(view->currentIndex());
  focusedModel_ = model;
  UpdateCommandStates();
  popupMenu_->popup(view->viewport()->mapToGlobal(at));
}

// FocusedItem and focusedModel_ are set as a pair: the second says which tree the first belongs
// to, and the hooks in ConnectTrees rely on it to drop the pointer in time.
void TMainForm::TreeItemFocused(TTreeModel* model, const QModelIndex& index) {
  if (model->SelectedCount() == 1) {
    QAbstractItemView* view = model == treeLeftModel_ ? static_cast<QAbstractItemView*>(treeLeftView_)
                                                      : static_cast<QAbstractItemView*>(treeRightView_);
    view->scrollTo(model->IndexOf(model->Selected(0)));
  }
  FocusedItem = model->NodeOf(index);
  focusedModel_ = model;
  UpdateCommandStates();
  UpdateStatusBar();
}

// Before any tree has had the focus, the file list is the answer.
QAbstractItemView* TMainForm::FocusedView() const {
  if (focusedModel_ == treeLeftModel_) return treeLeftView_;
  return treeRightView_;
}

// ---------------------------------------------------------------------------
// Pictures

int TMainForm::MapIconIndex(int index) {
  const bool system = Options && Options->UseSystemIcons;
  return MapBuiltInIcon(index, system, [this](bool folder) {
    return folder ? GetSystemIconIndex(programFolder_, faDirectory, true)
                  : GetSystemIconIndex(programFolder_ + "test.txt", faNormal, true);
  });
}

// System icons need a QtShellTypes object; with any other kind of ShellTypes the image lists are
// used despite the option. The size flag matters for the image lists alone. A null pixmap becomes
// an empty QVariant, so the view draws no picture.
QVariant TMainForm::FolderPicture(int imageIndex, bool large) const {
  if (Options && Options->UseSystemIcons) {
    if (auto* shell = dynamic_cast<QtShellTypes*>(ShellTypes)) return shell->Icon(imageIndex);
  }
  const TImageList* list = large ? imageListLargeFolders_ : imageListSmallFolders_;
  QPixmap picture = list->Pixmap(imageIndex);
  return picture.isNull() ? QVariant() : QVariant(picture);
}

void TMainForm::ApplyTreeImages() {
  // Captured by value below, so a later change of ViewStyle has no effect on the pictures until
  // this runs again.
  const bool large = ViewStyle == 1;
  treeLeftModel_->SetImageSource([this](int index) { return FolderPicture(index, false); });
  treeRightModel_->SetImageSource([this, large](int index) { return FolderPicture(index, large); });
}

void TMainForm::SetViewStyle(int style) {
  if (style == 1) {
    // The first picture sets the size for the whole list, with 32 as the fallback for an empty
    // image list. A picture 32 high gives rows of 36.
    const int largeHeight = imageListLargeFolders_->Count() > 0 ? imageListLargeFolders_->Pixmap(0).height() : 32;
    treeRightView_->SetRowHeight(largeHeight + 4);
    treeRightView_->setIconSize(QSize(largeHeight, largeHeight));
  } else {
    treeRightView_->SetRowHeight(kSmallRowHeight);
    treeRightView_->setIconSize(QSize(16, 16));
  }
  treeLeftView_->setIconSize(QSize(16, 16));
  // Must precede ApplyTreeImages, which reads ViewStyle to choose between large and small
  // pictures.
  ViewStyle = style;
  ApplyTreeImages();
}

// ---------------------------------------------------------------------------
// The folder tree

void TMainForm::FocusTreeLeft() { treeLeftView_->setFocus(); }

// A node that is not in the tree is ignored. Selecting sends the selection signal, which loads the
// folder into the file list; callers that fill the list themselves set showingFolder_ around this
// call.
void TMainForm::SelectTreeLeftNode(ITreeNode* node) {
  const QModelIndex index = treeLeftModel_->IndexOf(node);
  if (!index.isValid()) return;
  treeLeftView_->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  treeLeftView_->scrollTo(index);
}

void TMainForm::ExpandTreeLeftNode(ITreeNode* node) {
  const QModelIndex index = treeLeftModel_->IndexOf(node);
  if (!index.isValid()) return;
  // The subfolders go into the tree first, so that the view has rows to
  // open even for a node that had none.
  TreeLeftExpanding(index);
  // The index is looked up again, because adding the subfolders changes the model and an index
  // taken earlier may no longer hold.
  treeLeftView_->expand(treeLeftModel_->IndexOf(node));
}

// Puts the node back to its unread state: with the tree nodes gone and the folder's mark cleared,
// the next expansion adds the subfolders anew. The node must not be null.
void TMainForm::ResetTreeLeftNode(ITreeNode* node) {
  treeLeftModel_->DeleteChildren(node);
  node->SetExpanded(false);
  // Its subfolders are no longer in the tree.
  if (TCustomDirectory* folder = FolderOf(node)) folder->SetChildrenRead(false, true);
}

// Both paths enable the window, so callers may leave it disabled until the results are shown.
void TMainForm::ShowSearchResults() {
  if (!NodeSearched) {
    SetEnabled(true);
    return;
  }
  ITreeNode* node = NodeSearched;
  ResetTreeLeftNode(node);
  SetEnabled(true);
  // Without this, a results node that was already selected would send no selection signal, and the
  // file list would keep showing the previous results.
  treeLeftView_->selectionModel()->clearSelection();
  SelectTreeLeftNode(node);
  ExpandTreeLeftNode(node);
}

// Adds the subfolders of one node. expanding_ turns away expansions that arrive while this one is
// running; it stays set during ProcessMessages, so those triggered by waiting events are dropped
// too.
void TMainForm::TreeLeftExpanding(const QModelIndex& index) {
  ITreeNode* node = treeLeftModel_->NodeOf(index);
  TCustomDirectory* folder = FolderOf(node);
  if (expanding_ || !folder) return;
  expanding_ = true;
  DirReadIncludeDeleted = IsAtOrBelow(node, NodeDeleted);
  {
    TBusyCursor busy;
    SetEnabled(false);
    try {
      // Lives inside the try block, so the update has ended, also after an exception, before the
      // handler collapses the node and the window is enabled again.
      TTreeUpdate update(*treeLeftModel_);
      folder->AddChildrenToTree(*this, node, true);
    } catch (const std::exception& e) {
      DebugOutputTimed(StrFormat("TTreeLeftExpanding: EXCEPTION occured %s at address: %p", e.what(),
                                 static_cast<const void*>(&e)),
                       1);
      treeLeftView_->collapse(index);
    }
    SetEnabled(true);
  }
  ProcessMessages();
  expanding_ = false;
}

// The file list is filled first, because the command states and the status bar are worked out from
// what it then holds.
void TMainForm::TreeLeftAfterSelectionChange() {
  if (TreeLeft->SelectedCount() == 1) treeLeftView_->scrollTo(treeLeftModel_->IndexOf(TreeLeft->Selected(0)));
  ShowSelectedFolder();
  UpdateCommandStates();
  UpdateStatusBar();
}

void TMainForm::TreeLeftExpanded(const QModelIndex& index, bool expanded) {
  ITreeNode* node = treeLeftModel_->NodeOf(index);
  TCustomDirectory* folder = FolderOf(node);
  if (!folder || (Options && Options->UseSystemIcons)) return;
  // These top folders keep their own pictures whether open or closed.
  for (const ITreeNode* top : {NodeDeleted, NodeLost, NodeOtherLost, NodeSearched})
    if (node == top) return;
  // Shifts to the deleted variant of a picture: an open folder gets 6, or 7 when deleted; a closed
  // one gets 3, or 4 when deleted. A node expanded without children keeps the picture it had.
  const int deleted = (folder->Flags & ifDeleted) ? 1 : 0;
  if (expanded && node->ChildCount() > 0)
    node->SetImageIndex(MapIconIndex(6 + deleted));
  else if (!expanded)
    node->SetImageIndex(MapIconIndex(3 + deleted));
}

// Moves the tree's selection to the child node that carries this folder, compared by pointer and
// not by name. The parent is expanded first, since its child nodes may not exist until then.
// Returns false when no child matches.
bool TMainForm::SelectChildFolder(TCustomDirectory* folder) {
  if (!folder || TreeLeft->SelectedCount() != 1) return false;
  ITreeNode* node = TreeLeft->Selected(0);
  ExpandTreeLeftNode(node);
  for (int i = 0; i < node->ChildCount(); ++i) {
    ITreeNode* child = node->Child(i);
    if (child->Data() != folder) continue;
    // With the flag set, ShowSelectedFolder returns at once and the caller fills the list itself.
    // The old value is put back, not false, because this may run while a folder is already being
    // shown.
    const bool showing = showingFolder_;
    showingFolder_ = true;
    SelectTreeLeftNode(child);
    showingFolder_ = showing;
    return true;
  }
  return false;
}

// Opens the current row: a file goes to the viewer, a folder becomes the content of the list. The
// folder pointer is taken before ShowFolder clears the rows, after which row is no longer valid.
void TMainForm::TreeRightDblClick() {
  ITreeNode* row = treeRightModel_->NodeOf(treeRightView_->currentIndex());
  TCustomItem* item = row ? row->Data() : nullptr;
  TCustomDirectory* folder = item ? item->AsDirectory() : nullptr;
  if (!folder) {
    if (item && item->AsFile()) MenuViewAsFileClick();
    return;
  }
  SelectChildFolder(folder);
  if (TreeLeft->SelectedCount() == 1) {
    ITreeNode* node = TreeLeft->Selected(0);
    treeLeftView_->scrollTo(treeLeftModel_->IndexOf(node));
    DirReadIncludeDeleted = IsAtOrBelow(node, NodeDeleted);
  }
  {
    TBusyCursor busy;
    ShowFolder(folder);
  }
  // Keeps the keyboard in the list, with its first row selected if there is one, so the user can
  // go on through the folders with Enter and Backspace.
  treeRightView_->setFocus();
  if (treeRightModel_->rowCount() > 0)
    treeRightView_->selectionModel()->setCurrentIndex(treeRightModel_->index(0, 0),
                                                      QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
  UpdateStatusBar();
}

void TMainForm::ButtonParentDirClick() {
  try {
    if (TreeLeft->SelectedCount() != 1) return;
    ITreeNode* parent = TreeLeft->Selected(0)->Parent();
    // A top node has no parent, so the command does nothing there.
    if (!parent) return;
    const bool showing = showingFolder_;
    // Holds back the loading that the selection signal would start; the parent's content is then
    // shown once, by the ShowFolder call below.
    showingFolder_ = true;
    SelectTreeLeftNode(parent);
    showingFolder_ = showing;
    TCustomDirectory* folder = FolderOf(parent);
    if (!folder) return;
    DirReadIncludeDeleted = IsAtOrBelow(parent, NodeDeleted);
    {
      TBusyCursor busy;
      ShowFolder(folder);
    }
    treeRightView_->setFocus();
    UpdateStatusBar();
  } catch (const std::exception& e) {
    DebugException("TMainForm.ButtonParentDirClick", e);
  }
}

void TMainForm::TreeRightHeaderColumnClick(int section) {
  TBusyCursor busy;
  // A new column starts ascending, the same column flips the direction. With the list sorted by
  // column 0, a click on 2 sorts ascending and a second click on 2 descending. SortColumn must be
  // compared before it is overwritten.
  SortAscending = section == SortColumn ? !SortAscending : true;
  SortColumn = section;
  Resort();
}

// ---------------------------------------------------------------------------
// The file list

void TMainForm::ShowSelectedFolder() {
  // Stops a selection change from loading a folder while one is being shown or while another
  // method has reserved the loading for itself.
  if (showingFolder_) return;
  showingFolder_ = true;
  if (TreeLeft->SelectedCount() != 1) {
    TreeRight->Clear();
  } else if (TCustomDirectory* folder = FolderOf(TreeLeft->Selected(0))) {
    TBusyCursor busy;
    ShowFolder(folder);
    UpdateStatusBar();
  }
  showingFolder_ = false;
}

void TMainForm::ShowFolder(TCustomDirectory* folder) {
  if (!folder) return;
  // A folder not read so far is read now, with the reading options set just before the call. A
  // folder that already has its children is shown from memory.
  if (!folder->Children) {
    DirReadIncludeDeleted = folder->IsDeleted();
    DirReadOnlyDeleted = true;
    ForEachRecursive = false;
    folder->TryReadChildren();
  }
  try {
    TTreeUpdate update(*treeRightModel_);
    treeRightModel_->Clear();
    // An empty folder leaves the list cleared. The return ends the update and skips the column
    // widths, as there is nothing to measure.
    if (folder->ChildCount() == 0) return;
    // Rows are added in the order of the folder's children, so the sorting has to come before the
    // loop.
    folder->Sort(SortAscending, SortColumn);
    for (size_t i = 0; i < folder->ChildCount(); ++i) {
      ITreeNode* row = treeRightModel_->AddNode(nullptr);
      row->SetData(folder->Child(i));
      // Postpones the row's texts until the model needs them, which keeps large folders quick to
      // show.
      treeRightModel_->FillLater(row);
    }
    ApplyConditionFilter();
  } catch (const std::exception& e) {
    DebugException("TMainForm.ShowFolder", e);
  }
  // The rows are in the view once the update above has ended.
  WidenColumnsToContents();
}

void TMainForm::WidenColumnsToContents() {
  // Dates and numbers are never cut; names and other texts may be of any
  // length and keep the width the user or the drive gave them.
  QAbstractItemView* view = treeRightView_;
  const std::vector<TTreeColumn>& columns = treeRightModel_->Columns();
  for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
    if (columns[static_cast<size_t>(c)].Kind == TColumnKind::Text || treeRightView_->isColumnHidden(c)) continue;
    // Called through the base class pointer because QTableView makes this method protected.
    // Columns only grow: one of width 80 that needs 95 becomes 95, one of width 120 stays.
    const int needed = std::max(view->sizeHintForColumn(c), treeRightView_->horizontalHeader()->sectionSizeHint(c));
    if (treeRightView_->columnWidth(c) < needed) treeRightView_->setColumnWidth(c, needed);
  }
}

void TMainForm::ApplyConditionFilter() {
  TTreeUpdate update(*treeRightModel_);
  for (int i = 0; i < TreeRight->TopCount(); ++i) {
    ITreeNode* row = TreeRight->Top(i);
    TCustomItem* item = row->Data();
    // A file is shown when its condition shares a bit with the filter. A filter of 5 shows
    // conditions 1 and 4 and hides 2. Rows that are no files, such as folders, are left alone.
    if (item && item->AsFile()) row->SetHidden((ConditionFilter & static_cast<uint32_t>(item->Condition)) == 0);
  }
}

void TMainForm::Resort() {
  if (TreeLeft->SelectedCount() != 1) return;
  ITreeNode* node = TreeLeft->Selected(0);
  TCustomDirectory* folder = FolderOf(node);
  if (!folder || !folder->Children) return;
  try {
    DirReadIncludeDeleted = IsAtOrBelow(node, NodeDeleted);
    // ShowFolder sorts again, but it clears the list first. Sorting here means that an exception
    // from Sort ends the method while the old rows are still in place.
    folder->Sort(SortAscending, SortColumn);
    ShowFolder(folder);
  } catch (const std::exception&) {
    // The list stays as it was.
  }
}

// The folder as the tree names it: the names of the nodes above it, then a
// "/" and its own ("/Deleted" for a top folder), so the list's header always
// names what the tree shows selected, also after the saving renamed a folder.
std::u16string TMainForm::TreePath(const ITreeNode* node) {
  // Built from the node upwards, each parent's name going in front. For b below a below Root,
  // above grows from "a" to "Root/a" and the result is "Root/a/b". A top folder has nothing above
  // it and starts with the slash. The depth limit bounds the walk.
  std::u16string above;
  int depth = 0;
  for (const ITreeNode* parent = node->Parent(); parent && depth < kMaxDirDepth; parent = parent->Parent(), ++depth)
    above = above.empty() ? parent->Cell(0) : parent->Cell(0) + u"/" + above;
  return above + u"/" + node->Cell(0);
}

void TMainForm::UpdateStatusBar() {
  // In the middle of an update the rows and the selection are incomplete; the texts stay as they
  // are until a later call.
  if (treeLeftModel_->Updating() || treeRightModel_->Updating()) return;
  TBusyCursor busy;
  try {
    const int selected = TreeRight->SelectedCount();
    int64_t bytes = 0;
    // With nothing selected in the list, the figures describe the folder selected in the tree. The
    // header naming that folder is set in this branch alone, so selecting rows does not change it.
    if (selected == 0 && TreeLeft->SelectedCount() == 1) {
      ITreeNode* node = TreeLeft->Selected(0);
      TCustomDirectory* folder = FolderOf(node);
      if (!folder) return;
      elHeader2_->SetText(ToQString(FillPlaceholders(Translate("Content of '%s'"), {ShortenPath(TreePath(node), 15)})));
      statusPanels_[0]->SetText(ToQString(FormatCountText(Translate("%d Object(s)"), TreeRight->TopCount())));
      for (size_t i = 0; i < folder->ChildCount(); ++i)
        if (const TCustomFile* file = folder->Child(i)->AsFile()) bytes += file->Size;
    } else if (selected > 0) {
      // Rows without an item are left out of the count. Folders are counted but add nothing to the
      // bytes, since only files contribute their size.
      int withItem = 0;
      for (int i = 0; i < selected; ++i) {
        TCustomItem* item = TreeRight->Selected(i)->Data();
        if (!item) continue;
        ++withItem;
        if (const TCustomFile* file = item->AsFile()) bytes += file->Size;
      }
      statusPanels_[0]->SetText(ToQString(FormatCountText(Translate("%d Object(s) selected"), withItem)));
    } else {
      return;
    }
    // Whole kilobytes, rounded down: 2560 bytes show as 2 KB and 1023 bytes as 0 KB.
    statusPanels_[1]->SetText(ToQString(FormatCountText(u"%d KB", bytes / 1024)));
  } catch (const std::exception& e) {
    DebugException("TMainForm.UpdateStatusBar", e);
  }
}
