// The folder tree and the file list of the main window as the engine fills
// them: nodes with cells, an image and a reference to the item they show,
// and the file list's columns. The window implements these with its widgets;
// tests use a recording fake.
#pragma once

#include <string>

class TCustomItem;

// How a file-list column holds its values (for sorting and in-place editing).
enum class TColumnKind { Text, Number, Date };

struct TTreeColumn {
  std::u16string Title;
  int Width = 0;
  TColumnKind Kind = TColumnKind::Text;
  bool Editable = false;
  bool Visible = true;
};

// One node of the folder tree or one row of the file list. The tree owns it;
// it stays valid until it or one of its ancestors is deleted or the tree is
// cleared.
class ITreeNode {
 public:
  virtual ~ITreeNode() = default;
  // The parent node; nullptr for a top node or a file-list row.
  virtual ITreeNode* Parent() const = 0;
  virtual int ChildCount() const = 0;
  // The child at index (0-based); nullptr when out of range.
  virtual ITreeNode* Child(int index) const = 0;
  // The item the node shows (not owned); nullptr when none.
  virtual TCustomItem* Data() const = 0;
  virtual void SetData(TCustomItem* item) = 0;
  virtual int ImageIndex() const = 0;
  virtual void SetImageIndex(int index) = 0;
  // Cell 0 is the node's caption (the name), cells 1.. the further columns.
  virtual std::u16string Cell(int column) const = 0;
  virtual void SetCell(int column, const std::u16string& text) = 0;
  virtual bool Expanded() const = 0;
  virtual void SetExpanded(bool expanded) = 0;
  // A hidden row is kept but not shown (the condition filter).
  virtual bool Hidden() const = 0;
  virtual void SetHidden(bool hidden) = 0;
  virtual bool Selected() const = 0;
};

// A tree-and-list control: the folder tree or the file list.
class ITreeSink {
 public:
  virtual ~ITreeSink() = default;
  // Suspend and resume redrawing around a batch of changes; calls nest.
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  // Removes every node (the columns stay).
  virtual void Clear() = 0;
  // Adds a node as the last child of parent, or as the last top node when
  // parent is nullptr, and returns it.
  virtual ITreeNode* AddNode(ITreeNode* parent) = 0;
  // Removes every child node of node (and their descendants).
  virtual void DeleteChildren(ITreeNode* node) = 0;
  virtual int TopCount() const = 0;
  // The top node at index; nullptr when out of range.
  virtual ITreeNode* Top(int index) const = 0;
  // The selected nodes in display order.
  virtual int SelectedCount() const = 0;
  virtual ITreeNode* Selected(int index) const = 0;
  // Replaces the columns (the file list; the folder tree has one).
  virtual void ClearColumns() = 0;
  virtual void AddColumn(const TTreeColumn& column) = 0;
};

// Holds a tree's updates suspended for the lifetime of the object.
class TTreeUpdate {
 public:
  explicit TTreeUpdate(ITreeSink& tree) : tree_(tree) { tree_.BeginUpdate(); }
  ~TTreeUpdate() { tree_.EndUpdate(); }
  TTreeUpdate(const TTreeUpdate&) = delete;
  TTreeUpdate& operator=(const TTreeUpdate&) = delete;

 private:
  ITreeSink& tree_;
};

// True when node is ancestor or lies below it. False when either is nullptr
// or the parent chain is longer than 256 steps without reaching it.
bool IsAtOrBelow(const ITreeNode* node, const ITreeNode* ancestor);
