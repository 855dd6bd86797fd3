// The folder tree and the file list of the main window as one item model:
// the engine fills it through ITreeSink and ITreeNode, Qt views show it.
// Nodes are small (no QObject, cells packed into one block per node) so that
// a folder of a million found files stays affordable; changes made between
// BeginUpdate and EndUpdate reach the views as one notification per folder.
// Hidden nodes (the condition filter) are kept but left out of the rows the
// views see.
#pragma once

#include <QAbstractItemModel>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/treesink.h"
#include "ui/treecells.h"

class QItemSelectionModel;
class TTreeModel;
struct TTreeChildList;

// One node of a TTreeModel. Created and freed only by its model.
class TTreeModelNode final : public ITreeNode {
 public:
  TTreeModelNode() = default;
  TTreeModelNode(const TTreeModelNode&) = delete;
  TTreeModelNode& operator=(const TTreeModelNode&) = delete;

  ITreeNode* Parent() const override;
  int ChildCount() const override;
  ITreeNode* Child(int index) const override;
  TCustomItem* Data() const override { return data_; }
  void SetData(TCustomItem* item) override { data_ = item; }
  int ImageIndex() const override;
  void SetImageIndex(int index) override;
  std::u16string Cell(int column) const override;
  void SetCell(int column, const std::u16string& text) override;
  bool Expanded() const override { return (flags_ & kExpanded) != 0; }
  void SetExpanded(bool expanded) override;
  bool Hidden() const override { return (flags_ & kHidden) != 0; }
  void SetHidden(bool hidden) override;
  bool Selected() const override;

 private:
  friend class TTreeModel;
  enum Flag : uint8_t {
    kExpanded = 1,
    kHidden = 2,
    kFillLater = 4,       // cells and image come from the filler when first read
    kExpandPending = 8,   // an expansion change waits for EndUpdate
    kFree = 16,           // the pool slot is unused
  };

  TTreeModel* model_ = nullptr;
  TTreeModelNode* parent_ = nullptr;  // next free slot while kFree is set
  TCustomItem* data_ = nullptr;
  const uint32_t* cells_ = nullptr;  // the model's TCellStore block; nullptr when none
  TTreeChildList* children_ = nullptr;
  int32_t image_ = -1;
  uint32_t row_ = 0;  // position among the parent's children
  uint8_t flags_ = 0;
};

class TTreeModel : public QAbstractItemModel, public ITreeSink {
  Q_OBJECT

 public:
  explicit TTreeModel(QObject* parent = nullptr);
  ~TTreeModel() override;

  // ITreeSink.
  void BeginUpdate() override;
  void EndUpdate() override;
  void Clear() override;
  ITreeNode* AddNode(ITreeNode* parent) override;
  void DeleteChildren(ITreeNode* node) override;
  int TopCount() const override;
  ITreeNode* Top(int index) const override;
  int SelectedCount() const override;
  ITreeNode* Selected(int index) const override;
  void ClearColumns() override;
  void AddColumn(const TTreeColumn& column) override;

  // QAbstractItemModel.
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // A committed in-place edit: hands the text to the edit handler. False
  // for a cell that cannot be edited (see SetEditHandler).
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  // Whether an update (BeginUpdate) is running.
  bool Updating() const { return updateDepth_ > 0; }
  // The columns as AddColumn defined them.
  const std::vector<TTreeColumn>& Columns() const { return columns_; }
  // Changes a column's title; nothing when there is no such column.
  void SetColumnTitle(int column, const std::u16string& title);

  // The node an index shows; nullptr for an invalid index or one of another
  // model.
  TTreeModelNode* NodeOf(const QModelIndex& index) const;
  // The index of node's column; invalid while the views do not see the node
  // (hidden, below a hidden node, or added in an unfinished update).
  QModelIndex IndexOf(const ITreeNode* node, int column = 0) const;

  // The selection that Selected() reports (the view's selection model).
  void SetSelectionModel(QItemSelectionModel* selection);
  // Records an expansion the view made, without asking the view again.
  void NoteExpanded(const QModelIndex& index, bool expanded);

  // The picture of an image index for the views (a QIcon or QPixmap).
  void SetImageSource(std::function<QVariant(int imageIndex)> source);
  // Called the first time anything reads the cells or the image of a node
  // marked with FillLater; it fills them through the node's ITreeNode.
  void SetFiller(std::function<void(ITreeNode& node)> filler) { filler_ = std::move(filler); }
  // Called with the text of a committed in-place edit; it decides what the
  // node shows afterwards. Cells of editable columns (TTreeColumn::Editable)
  // of nodes that carry an item can be edited while a handler is set and
  // the filter (when one is set) allows the node.
  void SetEditHandler(std::function<void(ITreeNode& node, int column, const std::u16string& text)> handler,
                      std::function<bool(const ITreeNode& node)> filter = nullptr) {
    editHandler_ = std::move(handler);
    editFilter_ = std::move(filter);
  }
  // Leaves node's cells and image to the filler until they are first read.
  void FillLater(ITreeNode* node);

  // Bytes the model holds beyond its own object: nodes, child lists, cells.
  size_t MemoryUsed() const;

 signals:
  // The model asks the view to expand or collapse a node (SetExpanded).
  void expandRequested(const QModelIndex& index, bool expanded);

 private:
  friend class TTreeModelNode;
  class NodePool;

  TTreeModelNode* NewNode(TTreeModelNode* parent);
  TTreeChildList& ListOf(const TTreeModelNode* parent) const;
  TTreeModelNode* FromInterface(const ITreeNode* node) const;
  // The row the views see for node; -1 when they do not see it.
  int ShownRow(const TTreeModelNode* node) const;
  bool Reachable(const TTreeModelNode* node) const;
  void EnsureFilled(const TTreeModelNode* node) const;

  // Cells: the node whose cells are being set keeps them unpacked here until
  // another node's cells are set (fills run row by row, so each node is
  // packed once).
  void SetCellOf(TTreeModelNode* node, int column, const std::u16string& text);
  std::u16string CellOf(const TTreeModelNode* node, int column) const;
  void CommitStaging() const;
  void CompactCells() const;

  void SetHiddenOf(TTreeModelNode* node, bool hidden);
  void SetExpandedOf(TTreeModelNode* node, bool expanded);
  bool IsSelected(const TTreeModelNode* node) const;

  // Pending changes: lists with new or re-hidden nodes, expansions and
  // changed cells, told to the views when no update is running.
  void MarkDirty(TTreeChildList& list, TTreeModelNode* parent, uint8_t what);
  void FlushIfIdle();
  void Flush();
  void PublishHiddenChanges(TTreeChildList& list);
  void PublishNewNodes(TTreeChildList& list, TTreeModelNode* parent);
  void RebuildShown(TTreeChildList& list, uint32_t count) const;
  void RemapPersistentIndexes();

  void FreeSubtree(TTreeModelNode* node);
  void FreeNodeData(TTreeModelNode* node);
  void InvalidatePersistentBelow(const TTreeModelNode* node);
  void SelectionChanged();

  std::unique_ptr<NodePool> pool_;
  std::unique_ptr<TTreeChildList> top_;
  std::vector<TTreeColumn> columns_;
  int updateDepth_ = 0;
  bool flushing_ = false;
  // Parents (nullptr for the top level) of lists with pending changes, in the
  // order they first changed, so parents come before their children.
  std::vector<TTreeModelNode*> dirty_;
  bool topDirty_ = false;
  std::vector<TTreeModelNode*> pendingExpand_;

  mutable TCellStore cells_;
  mutable TTreeModelNode* stagingNode_ = nullptr;
  mutable std::vector<std::u16string> staging_;
  mutable size_t stagingCount_ = 0;
  mutable bool filling_ = false;

  QPointer<QItemSelectionModel> selection_;
  mutable std::vector<TTreeModelNode*> selectedCache_;
  mutable bool selectedValid_ = false;

  std::function<QVariant(int)> imageSource_;
  std::function<void(ITreeNode&)> filler_;
  std::function<void(ITreeNode&, int, const std::u16string&)> editHandler_;
  std::function<bool(const ITreeNode&)> editFilter_;
};
