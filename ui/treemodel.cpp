/*
 * Keeps a tree of nodes apart from the rows the views have been told of. New, hidden and expanded
 * nodes are queued in dirty_ or pendingExpand_, and Flush turns the queues into Qt signals, at
 * once when no update is open. An index carries its node as internal pointer, so it can be given a
 * new row when rows shift. Cell text is staged unpacked for one node at a time and then packed
 * into the store. The queues, the staging and the selection cache hold plain node pointers, so
 * deleting nodes has to clear them there as well.
 */
#include "ui/treemodel.h"

#include <QItemSelectionModel>
#include <algorithm>
#include <exception>
#include <new>

#include "core/debugbox.h"
#include "ui/treechunks.h"

namespace {

// More cells than any file system defines columns; a larger column number is
// ignored.
constexpr int kMaxCells = static_cast<int>(TCellStore::kMaxCells);
// Parent chains longer than this are not followed (a tree that deep is not
// shown anyway).
constexpr int kMaxDepth = 4096;

// A list can carry several bits at once. Flush handles them in the order hidden, new, cells, so
// new rows are appended to a row map that is already up to date.
enum DirtyBits : uint8_t { kNewNodes = 1, kHiddenChanged = 2, kCellsChanged = 4 };

}  // namespace

// The children of one node (or the top nodes) and the rows the views see of
// them.
struct TTreeChildList {
  std::vector<TTreeModelNode*> nodes;  // every child, in order
  // The views know nodes[0..published). Without `mapped` each of them is a
  // row; with it the rows are the positions listed in `shown` (ascending),
  // the others being hidden.
  uint32_t published = 0;
  bool mapped = false;
  std::vector<uint32_t> shown;
  uint8_t dirty = 0;  // DirtyBits waiting for the next flush

  int Rows() const { return static_cast<int>(mapped ? shown.size() : published); }
  // The caller has compared row with Rows() before. With shown = {0, 2, 5}, row 1 is nodes[2].
  TTreeModelNode* AtRow(int row) const { return nodes[mapped ? shown[static_cast<size_t>(row)] : static_cast<size_t>(row)]; }
};

// Nodes come from chunks that grow with the tree, with a free list for the
// nodes of deleted subtrees. A node is constructed when it is handed out.
class TTreeModel::NodePool {
 public:
  // Takes a slot from the free list first, else the next one of the last block. Only a fresh slot
  // is constructed; a reused one keeps its old object, so NewNode and AddNode have to set the
  // other fields again.
  TTreeModelNode* Allocate() {
    TTreeModelNode* node = free_;
    if (node) {
      free_ = node->parent_;
    } else {
      if (blocks_.empty() || used_ == blocks_.back().size) {
        // Blocks double from 64 nodes (64, 128, 256, ...) up to kMaxBlock. A full block is
        // followed by a new one rather than enlarged, because nodes are referred to by address.
        const size_t size = blocks_.empty() ? kFirstBlock : std::min(blocks_.back().size * 2, kMaxBlock);
        blocks_.push_back({TTreeChunk(size * sizeof(TTreeModelNode)), size});
        used_ = 0;
      }
      node = new (blocks_.back().memory.Data() + used_ * sizeof(TTreeModelNode)) TTreeModelNode;
      ++used_;
    }
    node->flags_ = 0;
    node->parent_ = nullptr;
    return node;
  }
  // Overwrites parent_ with the free-list link, so whatever needs the real parent of a node must
  // run before this.
  void Release(TTreeModelNode* node) {
    node->flags_ = TTreeModelNode::kFree;
    node->parent_ = free_;
    free_ = node;
  }
  void Reset() {
    blocks_.clear();
    used_ = 0;
    free_ = nullptr;
  }
  // Calls f for every node in use.
  template <class F>
  void ForEachUsed(F f) const {
    for (size_t b = 0; b < blocks_.size(); ++b) {
      auto* nodes = reinterpret_cast<TTreeModelNode*>(blocks_[b].memory.Data());
      // Earlier blocks are full, but the last one holds objects only up to used_; the memory
      // behind that was never constructed. With blocks of 64 and 128 and used_ = 10, this visits
      // 64 + 10 slots and skips the free ones among them.
      const size_t count = b + 1 == blocks_.size() ? used_ : blocks_[b].size;
      for (size_t i = 0; i < count; ++i)
        if (!(nodes[i].flags_ & TTreeModelNode::kFree)) f(&nodes[i]);
    }
  }
  size_t Bytes() const {
    size_t bytes = blocks_.capacity() * sizeof(Block);
    for (const Block& b : blocks_) bytes += b.size * sizeof(TTreeModelNode);
    return bytes;
  }

 private:
  static constexpr size_t kFirstBlock = 64;
  static constexpr size_t kMaxBlock = kHugeChunkBytes / sizeof(TTreeModelNode);
  struct Block {
    TTreeChunk memory;
    size_t size;
  };
  std::vector<Block> blocks_;
  size_t used_ = 0;
  TTreeModelNode* free_ = nullptr;
};

// ---------------------------------------------------------------------------
// TTreeModelNode: the engine's view of a node; everything goes through the
// model, which knows what the views must hear of it.

ITreeNode* TTreeModelNode::Parent() const { return parent_; }

int TTreeModelNode::ChildCount() const { return children_ ? static_cast<int>(children_->nodes.size()) : 0; }

ITreeNode* TTreeModelNode::Child(int index) const {
  if (!children_ || index < 0 || static_cast<size_t>(index) >= children_->nodes.size()) return nullptr;
  return children_->nodes[static_cast<size_t>(index)];
}

int TTreeModelNode::ImageIndex() const {
  model_->EnsureFilled(this);
  return image_;
}

void TTreeModelNode::SetImageIndex(int index) {
  if (image_ == index) return;
  image_ = index;
  // Column -1 reports the change without touching any cell. While the filler runs nothing is
  // reported, as the node is being read at that very moment.
  if (!model_->filling_) model_->SetCellOf(this, -1, {});
}

std::u16string TTreeModelNode::Cell(int column) const {
  model_->EnsureFilled(this);
  return model_->CellOf(this, column);
}

void TTreeModelNode::SetCell(int column, const std::u16string& text) { model_->SetCellOf(this, column, text); }

void TTreeModelNode::SetExpanded(bool expanded) { model_->SetExpandedOf(this, expanded); }

void TTreeModelNode::SetHidden(bool hidden) { model_->SetHiddenOf(this, hidden); }

bool TTreeModelNode::Selected() const { return model_->IsSelected(this); }

// ---------------------------------------------------------------------------

TTreeModel::TTreeModel(QObject* parent)
    : QAbstractItemModel(parent), pool_(std::make_unique<NodePool>()), top_(std::make_unique<TTreeChildList>()) {}

TTreeModel::~TTreeModel() {
  // Child lists are separate heap objects that neither a node nor the pool deletes, so they go
  // here while the nodes still exist.
  pool_->ForEachUsed([](TTreeModelNode* node) { delete node->children_; });
}

TTreeModelNode* TTreeModel::NewNode(TTreeModelNode* parent) {
  TTreeModelNode* node = pool_->Allocate();
  node->model_ = this;
  node->parent_ = parent;
  node->data_ = nullptr;
  node->cells_ = nullptr;
  node->children_ = nullptr;
  node->image_ = -1;
  return node;
}

TTreeChildList& TTreeModel::ListOf(const TTreeModelNode* parent) const {
  // Serves any node without a child list, so that readers need no null check. It is shared and
  // const underneath: callers may write only to the list of a node that has children.
  static const TTreeChildList kEmpty;
  if (!parent) return *top_;
  return parent->children_ ? *parent->children_ : const_cast<TTreeChildList&>(kEmpty);
}

TTreeModelNode* TTreeModel::FromInterface(const ITreeNode* node) const {
  // Null, a node of another model and a slot marked free all come out as nullptr, so callers have
  // one result to test.
  auto* own = dynamic_cast<TTreeModelNode*>(const_cast<ITreeNode*>(node));
  return own && own->model_ == this && !(own->flags_ & TTreeModelNode::kFree) ? own : nullptr;
}

// ---------------------------------------------------------------------------
// ITreeSink

void TTreeModel::BeginUpdate() { ++updateDepth_; }

void TTreeModel::EndUpdate() {
  // Updates nest, and only the call that brings the depth to 0 flushes. A surplus call leaves it
  // at 0; a negative depth would fail the test in FlushIfIdle.
  if (updateDepth_ > 0) --updateDepth_;
  FlushIfIdle();
}

void TTreeModel::Clear() {
  beginResetModel();
  // The lists go before the pool, because the pointers to them live in the pool's memory.
  // updateDepth_ is left alone, so an open update stays open across Clear.
  pool_->ForEachUsed([](TTreeModelNode* node) { delete node->children_; });
  pool_->Reset();
  cells_.Reset();
  top_ = std::make_unique<TTreeChildList>();
  dirty_.clear();
  pendingExpand_.clear();
  stagingNode_ = nullptr;
  stagingCount_ = 0;
  selectedValid_ = false;
  endResetModel();
}

ITreeNode* TTreeModel::AddNode(ITreeNode* parent) {
  TTreeModelNode* owner = parent ? FromInterface(parent) : nullptr;
  CommitStaging();
  TTreeModelNode* node = NewNode(owner);
  if (owner && !owner->children_) owner->children_ = new TTreeChildList;
  TTreeChildList& list = owner ? *owner->children_ : *top_;
  // The position counts hidden siblings too. It stays right without renumbering because children
  // are only appended, or deleted all together.
  node->row_ = static_cast<uint32_t>(list.nodes.size());
  list.nodes.push_back(node);
  MarkDirty(list, owner, kNewNodes);
  FlushIfIdle();
  return node;
}

void TTreeModel::DeleteChildren(ITreeNode* node) {
  TTreeModelNode* owner = FromInterface(node);
  if (!owner || !owner->children_ || owner->children_->nodes.empty()) return;
  TTreeChildList& list = *owner->children_;
  const int rows = list.Rows();
  const bool told = rows > 0 && Reachable(owner);
  // Has to come before the nodes are freed: it climbs their parent_ links, and persistent indexes
  // left as they are would point to freed nodes.
  InvalidatePersistentBelow(owner);
  if (told) beginRemoveRows(IndexOf(owner), 0, rows - 1);
  for (TTreeModelNode* child : list.nodes) FreeSubtree(child);
  // The emptied list object stays with its node and may still be queued in dirty_; a flush then
  // finds no rows in it and tells the views nothing.
  list.nodes.clear();
  list.shown.clear();
  list.published = 0;
  list.mapped = false;
  // Reset after the nodes are freed, since beginRemoveRows can make the selection model report a
  // change, and a listener that reads Selected at that point would fill the cache with nodes about
  // to go.
  selectedValid_ = false;
  if (told) endRemoveRows();
}

int TTreeModel::TopCount() const { return static_cast<int>(top_->nodes.size()); }

ITreeNode* TTreeModel::Top(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= top_->nodes.size()) return nullptr;
  return top_->nodes[static_cast<size_t>(index)];
}

void TTreeModel::SetSelectionModel(QItemSelectionModel* selection) {
  if (selection_) disconnect(selection_, nullptr, this, nullptr);
  selection_ = selection;
  selectedValid_ = false;
  if (selection) connect(selection, &QItemSelectionModel::selectionChanged, this, &TTreeModel::SelectionChanged);
}

void TTreeModel::SelectionChanged() { selectedValid_ = false; }

// Rebuilds the cache on the first call after it was marked invalid and answers from it until then.
// The selection model promises no tree order for its rows, so they are sorted from top to bottom.
int TTreeModel::SelectedCount() const {
  if (!selectedValid_) {
    selectedCache_.clear();
    if (selection_) {
      const QModelIndexList rows = selection_->selectedRows(0);
      selectedCache_.reserve(static_cast<size_t>(rows.size()));
      bool nested = false;
      for (const QModelIndex& index : rows)
        if (TTreeModelNode* node = NodeOf(index)) {
          selectedCache_.push_back(node);
          nested = nested || node->parent_;
        }
      // When only top-level nodes are selected, row_ alone gives the order, which spares building
      // a path for each node.
      if (!nested) {
        std::sort(selectedCache_.begin(), selectedCache_.end(),
                  [](const TTreeModelNode* a, const TTreeModelNode* b) { return a->row_ < b->row_; });
      } else {
        // The sort key is the chain of positions from the top level down. Paths {1}, {0, 2} and
        // {0} sort to {0}, {0, 2}, {1}, so a parent comes before its children.
        std::vector<std::pair<std::vector<uint32_t>, TTreeModelNode*>> keyed;
        for (TTreeModelNode* node : selectedCache_) {
          std::vector<uint32_t> path;
          for (const TTreeModelNode* n = node; n && path.size() < static_cast<size_t>(kMaxDepth); n = n->parent_)
            path.push_back(n->row_);
          std::reverse(path.begin(), path.end());
          keyed.emplace_back(std::move(path), node);
        }
        std::sort(keyed.begin(), keyed.end());
        for (size_t i = 0; i < keyed.size(); ++i) selectedCache_[i] = keyed[i].second;
      }
    }
    selectedValid_ = true;
  }
  return static_cast<int>(selectedCache_.size());
}

ITreeNode* TTreeModel::Selected(int index) const {
  // SelectedCount also refreshes the cache, so it has to run before the cache is read.
  if (index < 0 || index >= SelectedCount()) return nullptr;
  return selectedCache_[static_cast<size_t>(index)];
}

bool TTreeModel::IsSelected(const TTreeModelNode* node) const {
  if (!selection_) return false;
  QModelIndex index = IndexOf(node);
  return index.isValid() && selection_->isSelected(index);
}

void TTreeModel::ClearColumns() {
  if (columns_.empty()) return;
  beginRemoveColumns(QModelIndex(), 0, static_cast<int>(columns_.size()) - 1);
  columns_.clear();
  endRemoveColumns();
}

void TTreeModel::AddColumn(const TTreeColumn& column) {
  const int at = static_cast<int>(columns_.size());
  beginInsertColumns(QModelIndex(), at, at);
  columns_.push_back(column);
  endInsertColumns();
}

void TTreeModel::SetColumnTitle(int column, const std::u16string& title) {
  if (column < 0 || static_cast<size_t>(column) >= columns_.size()) return;
  columns_[static_cast<size_t>(column)].Title = title;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

// ---------------------------------------------------------------------------
// QAbstractItemModel

TTreeModelNode* TTreeModel::NodeOf(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != this) return nullptr;
  return static_cast<TTreeModelNode*>(index.internalPointer());
}

// Looks only at the node's own list, not at its ancestors. As shown is ascending, a binary search
// finds the row: with shown = {0, 1, 3, 5}, row_ 3 gives row 2, while row_ 4 lands on the 5, fails
// the comparison and gives -1.
int TTreeModel::ShownRow(const TTreeModelNode* node) const {
  const TTreeChildList& list = ListOf(node->parent_);
  if (node->row_ >= list.published) return -1;
  if (!list.mapped) return static_cast<int>(node->row_);
  auto it = std::lower_bound(list.shown.begin(), list.shown.end(), node->row_);
  return it != list.shown.end() && *it == node->row_ ? static_cast<int>(it - list.shown.begin()) : -1;
}

// Climbs to the top level, since a node with a row in its own list is still unseen when an
// ancestor has none. Chains beyond kMaxDepth count as unseen.
bool TTreeModel::Reachable(const TTreeModelNode* node) const {
  for (int depth = 0; node; node = node->parent_)
    if (++depth > kMaxDepth || ShownRow(node) < 0) return false;
  return true;
}

QModelIndex TTreeModel::IndexOf(const ITreeNode* node, int column) const {
  const TTreeModelNode* own = FromInterface(node);
  if (!own || column < 0 || column >= columnCount() || !Reachable(own)) return {};
  return createIndex(ShownRow(own), column, own);
}

QModelIndex TTreeModel::index(int row, int column, const QModelIndex& parent) const {
  // Only column 0 has children. parent() and rowCount() follow the same rule, and the three have
  // to agree for the views to find their way.
  if (column < 0 || column >= columnCount() || (parent.isValid() && parent.column() != 0)) return {};
  const TTreeModelNode* owner = parent.isValid() ? NodeOf(parent) : nullptr;
  if (parent.isValid() && !owner) return {};
  const TTreeChildList& list = ListOf(owner);
  if (row < 0 || row >= list.Rows()) return {};
  return createIndex(row, column, list.AtRow(row));
}

QModelIndex TTreeModel::parent(const QModelIndex& child) const {
  const TTreeModelNode* node = NodeOf(child);
  if (!node || !node->parent_) return {};
  const int row = ShownRow(node->parent_);
  return row < 0 ? QModelIndex() : createIndex(row, 0, node->parent_);
}

int TTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return top_->Rows();
  if (parent.column() != 0) return 0;
  const TTreeModelNode* owner = NodeOf(parent);
  return owner ? ListOf(owner).Rows() : 0;
}

int TTreeModel::columnCount(const QModelIndex&) const { return static_cast<int>(columns_.size()); }

QVariant TTreeModel::data(const QModelIndex& index, int role) const {
  const TTreeModelNode* node = NodeOf(index);
  if (!node) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
      EnsureFilled(node);
      return QString::fromStdU16String(CellOf(node, index.column()));
    }
    case Qt::DecorationRole:
      // Tested before EnsureFilled, so that asking for a picture that cannot be given does not
      // trigger a fill.
      if (index.column() != 0 || !imageSource_) return {};
      EnsureFilled(node);
      return node->image_ >= 0 ? imageSource_(node->image_) : QVariant();
    case Qt::TextAlignmentRole:
      if (columns_[static_cast<size_t>(index.column())].Kind == TColumnKind::Number)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
      return {};
    default:
      return {};
  }
}

QVariant TTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || static_cast<size_t>(section) >= columns_.size()) return {};
  if (role == Qt::DisplayRole) return QString::fromStdU16String(columns_[static_cast<size_t>(section)].Title);
  return {};
}

Qt::ItemFlags TTreeModel::flags(const QModelIndex& index) const {
  const TTreeModelNode* node = NodeOf(index);
  if (!node) return Qt::NoItemFlags;
  Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Looks at all children, hidden and unpublished ones included, so a node whose children are
  // merely hidden does not get this flag.
  if (!node->children_ || node->children_->nodes.empty()) result |= Qt::ItemNeverHasChildren;
  if (editHandler_ && node->data_ && columns_[static_cast<size_t>(index.column())].Editable &&
      (!editFilter_ || editFilter_(*node)))
    result |= Qt::ItemIsEditable;
  return result;
}

bool TTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  TTreeModelNode* node = NodeOf(index);
  if (!node || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
  // Nothing is stored here, and true means only that the handler was called. The views see a new
  // text when the handler sets the cell.
  editHandler_(*node, index.column(), value.toString().toStdU16String());
  return true;
}

// ---------------------------------------------------------------------------
// Cells, images and the deferred fill

void TTreeModel::SetImageSource(std::function<QVariant(int)> source) {
  imageSource_ = std::move(source);
  if (top_->Rows() > 0) emit dataChanged(index(0, 0), index(top_->Rows() - 1, 0), {Qt::DecorationRole});
}

void TTreeModel::FillLater(ITreeNode* node) {
  if (TTreeModelNode* own = FromInterface(node)) own->flags_ |= TTreeModelNode::kFillLater;
}

void TTreeModel::EnsureFilled(const TTreeModelNode* node) const {
  if (!(node->flags_ & TTreeModelNode::kFillLater)) return;
  auto* own = const_cast<TTreeModelNode*>(node);
  // Cleared before the filler runs: a filler that reads a cell of this node comes back here and
  // would otherwise recurse without end. It also means that a fill that throws is not tried again.
  own->flags_ &= static_cast<uint8_t>(~TTreeModelNode::kFillLater);
  if (!filler_ || !own->data_) return;
  // Fills can nest, as a filler may read another node that is still unfilled. Restoring the old
  // value keeps the outer fill silent after the inner one ends.
  const bool wasFilling = filling_;
  filling_ = true;
  try {
    filler_(*own);
  } catch (const std::exception& e) {
    DebugException("TTreeModel.EnsureFilled", e);
  }
  filling_ = wasFilling;
}

void TTreeModel::SetCellOf(TTreeModelNode* node, int column, const std::u16string& text) {
  // column -1: only the image changed.
  if (column >= kMaxCells) return;
  if (column >= 0) {
    // Moves the staging to this node: the previous node is packed, then this node's cells are
    // unpacked and their block released. Until the next commit its text exists only in staging_.
    if (node != stagingNode_) {
      CommitStaging();
      stagingCount_ = TCellStore::Unpack(node->cells_, staging_);
      cells_.Release(node->cells_);
      node->cells_ = nullptr;
      stagingNode_ = node;
    }
    const size_t at = static_cast<size_t>(column);
    if (staging_.size() <= at) staging_.resize(at + 1);
    staging_[at] = text;
    // staging_ can be longer than the node's cells; stagingCount_ says how many belong to it.
    // Setting column 4 of a node with 2 cells makes the count max(2, 5) = 5.
    stagingCount_ = std::max(stagingCount_, at + 1);
  }
  if (filling_) return;
  TTreeChildList& list = ListOf(node->parent_);
  if (node->row_ >= list.published) return;  // the views learn of it when it is published
  // During a flush the change is queued as well, and the running loop reports it in a later turn.
  if (updateDepth_ > 0 || flushing_) {
    MarkDirty(list, node->parent_, kCellsChanged);
    return;
  }
  QModelIndex first = IndexOf(node, 0);
  if (first.isValid()) emit dataChanged(first, first.siblingAtColumn(columnCount() - 1));
}

std::u16string TTreeModel::CellOf(const TTreeModelNode* node, int column) const {
  if (column < 0) return {};
  // A staged node has no packed block, so the store would return nothing for it.
  if (node == stagingNode_) {
    return static_cast<size_t>(column) < stagingCount_ ? staging_[static_cast<size_t>(column)] : std::u16string();
  }
  return TCellStore::Get(node->cells_, column);
}

void TTreeModel::CommitStaging() const {
  if (!stagingNode_) return;
  // Packing allocates from the store, so this is where compaction is considered. The staging is
  // closed first, so CompactCells finds each node's text in its packed block.
  stagingNode_->cells_ = cells_.Pack(staging_, stagingCount_);
  stagingNode_ = nullptr;
  stagingCount_ = 0;
  if (cells_.WantsCompaction()) CompactCells();
}

// Copies the block of each node in use into a new store and then drops the old one. This changes
// every cells_ pointer, so none may be held across a CommitStaging.
void TTreeModel::CompactCells() const {
  TCellStore fresh;
  pool_->ForEachUsed([&fresh](TTreeModelNode* node) { node->cells_ = fresh.Copy(node->cells_); });
  cells_ = std::move(fresh);
}

// ---------------------------------------------------------------------------
// Hidden and expanded nodes

void TTreeModel::SetHiddenOf(TTreeModelNode* node, bool hidden) {
  if (node->Hidden() == hidden) return;
  if (hidden)
    node->flags_ |= TTreeModelNode::kHidden;
  else
    node->flags_ &= static_cast<uint8_t>(~TTreeModelNode::kHidden);
  TTreeChildList& list = ListOf(node->parent_);
  // A node not yet published needs no mark, because PublishNewNodes reads its hidden flag. Outside
  // an update each call rebuilds the row map of the whole list, so hide many nodes within one
  // update.
  if (node->row_ < list.published) MarkDirty(list, node->parent_, kHiddenChanged);
  FlushIfIdle();
}

void TTreeModel::SetExpandedOf(TTreeModelNode* node, bool expanded) {
  if (expanded)
    node->flags_ |= TTreeModelNode::kExpanded;
  else
    node->flags_ &= static_cast<uint8_t>(~TTreeModelNode::kExpanded);
  // The flag keeps a node in the queue once. Flush reads the state only when it sends the request,
  // so expanding and then collapsing a node within one update sends a single request to collapse.
  if (!(node->flags_ & TTreeModelNode::kExpandPending)) {
    node->flags_ |= TTreeModelNode::kExpandPending;
    pendingExpand_.push_back(node);
  }
  FlushIfIdle();
}

void TTreeModel::NoteExpanded(const QModelIndex& index, bool expanded) {
  if (TTreeModelNode* node = NodeOf(index)) {
    if (expanded)
      node->flags_ |= TTreeModelNode::kExpanded;
    else
      node->flags_ &= static_cast<uint8_t>(~TTreeModelNode::kExpanded);
  }
}

// ---------------------------------------------------------------------------
// Telling the views

void TTreeModel::MarkDirty(TTreeChildList& list, TTreeModelNode* parent, uint8_t what) {
  // A nonzero dirty means the list's parent is already in dirty_. Flush and FreeNodeData rely on
  // that pairing.
  if (!list.dirty) dirty_.push_back(parent);
  list.dirty |= what;
}

void TTreeModel::FlushIfIdle() {
  if (updateDepth_ == 0) Flush();
}

void TTreeModel::Flush() {
  if (flushing_) return;  // the running flush picks up what a view's reaction adds
  flushing_ = true;
  while (!dirty_.empty() || !pendingExpand_.empty()) {
    while (!dirty_.empty()) {
      TTreeModelNode* parent = dirty_.front();
      dirty_.erase(dirty_.begin());
      TTreeChildList& list = ListOf(parent);
      const uint8_t what = list.dirty;
      // Cleared before anything is published, so a change made by a view in response queues the
      // list again instead of being lost.
      list.dirty = 0;
      if (what & kHiddenChanged) PublishHiddenChanges(list);
      if (what & kNewNodes) PublishNewNodes(list, parent);
      if ((what & kCellsChanged) && list.Rows() > 0 && columnCount() > 0 && (!parent || Reachable(parent))) {
        QModelIndex owner = parent ? IndexOf(parent) : QModelIndex();
        emit dataChanged(index(0, 0, owner), index(list.Rows() - 1, columnCount() - 1, owner));
      }
    }
    // Expansions wait until dirty_ is empty, because a node needs its row before a view can expand
    // it. One is sent per turn, and then the rows are brought up to date again, since the view's
    // reaction may add nodes.
    if (!pendingExpand_.empty()) {
      TTreeModelNode* node = pendingExpand_.front();
      pendingExpand_.erase(pendingExpand_.begin());
      node->flags_ &= static_cast<uint8_t>(~TTreeModelNode::kExpandPending);
      QModelIndex at = IndexOf(node);
      // A node without a row gets no request, but it keeps its expanded flag.
      if (at.isValid()) emit expandRequested(at, node->Expanded());
    }
  }
  flushing_ = false;
}

void TTreeModel::RebuildShown(TTreeChildList& list, uint32_t count) const {
  bool anyHidden = false;
  for (uint32_t i = 0; i < count && !anyHidden; ++i) anyHidden = list.nodes[i]->Hidden();
  list.shown.clear();
  list.mapped = anyHidden;
  // Without hidden nodes a row equals the position, so the map is dropped and its memory returned.
  if (!anyHidden) {
    list.shown.shrink_to_fit();
    return;
  }
  for (uint32_t i = 0; i < count; ++i)
    if (!list.nodes[i]->Hidden()) list.shown.push_back(i);
}

// One layout change covers nodes that appear and vanish anywhere in the list. The map has to
// change between the two signals, and the persistent indexes after the map, because their new rows
// are computed from it.
void TTreeModel::PublishHiddenChanges(TTreeChildList& list) {
  if (list.published == 0) return;
  emit layoutAboutToBeChanged();
  RebuildShown(list, list.published);
  RemapPersistentIndexes();
  selectedValid_ = false;
  emit layoutChanged();
}

void TTreeModel::PublishNewNodes(TTreeChildList& list, TTreeModelNode* parent) {
  const uint32_t before = list.published;
  const auto total = static_cast<uint32_t>(list.nodes.size());
  if (total <= before) return;
  uint32_t hidden = 0;
  for (uint32_t i = before; i < total; ++i) hidden += list.nodes[i]->Hidden() ? 1 : 0;
  const int added = static_cast<int>(total - before - hidden);
  // Nodes that are all hidden, or lie below an unseen parent, are published without a signal, so
  // the row count is right once the parent appears.
  const bool told = added > 0 && (!parent || Reachable(parent));
  const int first = list.Rows();
  // Example: 3 published, 8 in total, positions 4 and 6 hidden. Then added = 8 - 3 - 2 = 3 and
  // rows 3 to 5 are announced; shown becomes {0, 1, 2, 3, 5, 7}. The announcement comes before
  // shown and published change, since Rows() answers from them.
  if (told) beginInsertRows(parent ? IndexOf(parent) : QModelIndex(), first, first + added - 1);
  if (list.mapped || hidden > 0) {
    if (!list.mapped) {
      // The first hidden node switches the list to a map, so the old rows, until now equal to
      // their positions, are written out first.
      list.shown.resize(before);
      for (uint32_t i = 0; i < before; ++i) list.shown[i] = i;
      list.mapped = true;
    }
    for (uint32_t i = before; i < total; ++i)
      if (!list.nodes[i]->Hidden()) list.shown.push_back(i);
  }
  list.published = total;
  if (told) endInsertRows();
}

// Finds each index's node through its internal pointer and asks IndexOf for the current row. An
// index whose node is now hidden becomes invalid.
void TTreeModel::RemapPersistentIndexes() {
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  for (const QModelIndex& index : from) {
    const TTreeModelNode* node = NodeOf(index);
    to.append(node ? IndexOf(node, index.column()) : QModelIndex());
  }
  changePersistentIndexList(from, to);
}

void TTreeModel::InvalidatePersistentBelow(const TTreeModelNode* node) {
  QModelIndexList from;
  for (const QModelIndex& index : persistentIndexList()) {
    const TTreeModelNode* n = NodeOf(index);
    for (int depth = 0; n && depth < kMaxDepth; ++depth) {
      // Steps up before comparing, so indexes of node itself stay valid and only those below it
      // are collected.
      n = n->parent_;
      if (n == node) {
        from.append(index);
        break;
      }
    }
  }
  // A list made from a size alone holds default indexes, which are invalid.
  if (!from.isEmpty()) changePersistentIndexList(from, QModelIndexList(from.size()));
}

// ---------------------------------------------------------------------------
// Freeing

void TTreeModel::FreeNodeData(TTreeModelNode* node) {
  if (node == stagingNode_) {
    stagingNode_ = nullptr;
    stagingCount_ = 0;
  }
  cells_.Release(node->cells_);
  node->cells_ = nullptr;
  if (node->flags_ & TTreeModelNode::kExpandPending)
    pendingExpand_.erase(std::remove(pendingExpand_.begin(), pendingExpand_.end(), node), pendingExpand_.end());
  if (node->children_) {
    if (node->children_->dirty) dirty_.erase(std::remove(dirty_.begin(), dirty_.end(), node), dirty_.end());
    delete node->children_;
    node->children_ = nullptr;
  }
}

void TTreeModel::FreeSubtree(TTreeModelNode* root) {
  std::vector<TTreeModelNode*> stack{root};
  while (!stack.empty()) {
    TTreeModelNode* node = stack.back();
    stack.pop_back();
    // The children are put on the stack before FreeNodeData deletes the list that names them. The
    // explicit stack keeps a deep tree from using up the call stack.
    if (node->children_) stack.insert(stack.end(), node->children_->nodes.begin(), node->children_->nodes.end());
    FreeNodeData(node);
    pool_->Release(node);
  }
}

size_t TTreeModel::MemoryUsed() const {
  // Counts capacities rather than sizes, since space a vector has reserved is held too.
  size_t bytes = pool_->Bytes() + top_->nodes.capacity() * sizeof(void*) + top_->shown.capacity() * sizeof(uint32_t);
  bytes += cells_.ReservedBytes();
  pool_->ForEachUsed([&bytes](const TTreeModelNode* node) {
    if (const TTreeChildList* list = node->children_)
      bytes += sizeof(*list) + list->nodes.capacity() * sizeof(void*) + list->shown.capacity() * sizeof(uint32_t);
  });
  return bytes;
}
