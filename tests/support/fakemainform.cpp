/*
 * Keeps a tree of nodes in memory, where each parent owns its children and callers hold plain
 * pointers that die with the node. Lookups answer an index out of range with null or empty text.
 * Selection lives only in the nodes' flags, so each query walks the whole tree again.
 */
#include "tests/support/fakemainform.h"


namespace testsupport {

namespace {

// Puts a node before its descendants and ignores whether it is expanded or hidden.
void CollectSelected(const std::vector<std::unique_ptr<FakeTreeNode>>& nodes, std::vector<FakeTreeNode*>& out) {
  for (const auto& n : nodes) {
    if (n->selected) out.push_back(n.get());
    CollectSelected(n->children, out);
  }
}

}  // namespace

ITreeNode* FakeTreeNode::Child(int index) const {
  if (index < 0 || index >= ChildCount()) return nullptr;
  return children[static_cast<size_t>(index)].get();
}

std::u16string FakeTreeNode::Cell(int column) const {
  if (column < 0 || static_cast<size_t>(column) >= cells_.size()) return {};
  return cells_[static_cast<size_t>(column)];
}

void FakeTreeNode::SetCell(int column, const std::u16string& text) {
  if (column < 0) return;
  // Setting column 5 on a new node makes six cells, with 0 to 4 empty.
  if (static_cast<size_t>(column) >= cells_.size()) cells_.resize(static_cast<size_t>(column) + 1);
  cells_[static_cast<size_t>(column)] = text;
}

ITreeNode* FakeTree::AddNode(ITreeNode* parent) {
  auto* p = static_cast<FakeTreeNode*>(parent);
  auto node = std::make_unique<FakeTreeNode>(p);
  // Taken before the move empties node; the pointer stays good when the vector grows, since only
  // the owning pointers move.
  FakeTreeNode* raw = node.get();
  (p ? p->children : top).push_back(std::move(node));
  return raw;
}

void FakeTree::DeleteChildren(ITreeNode* node) {
  if (node) static_cast<FakeTreeNode*>(node)->children.clear();
}

ITreeNode* FakeTree::Top(int index) const {
  if (index < 0 || index >= TopCount()) return nullptr;
  return top[static_cast<size_t>(index)].get();
}

std::vector<FakeTreeNode*> FakeTree::SelectedNodes() const {
  std::vector<FakeTreeNode*> out;
  CollectSelected(top, out);
  return out;
}

ITreeNode* FakeTree::Selected(int index) const {
  std::vector<FakeTreeNode*> nodes = SelectedNodes();
  if (index < 0 || static_cast<size_t>(index) >= nodes.size()) return nullptr;
  return nodes[static_cast<size_t>(index)];
}

// {1, 0} gives the first child of the second top node; an empty path gives null.
FakeTreeNode* FakeTree::At(std::initializer_list<int> path) const {
  const std::vector<std::unique_ptr<FakeTreeNode>>* level = &top;
  FakeTreeNode* node = nullptr;
  for (int i : path) {
    if (i < 0 || static_cast<size_t>(i) >= level->size()) return nullptr;
    node = (*level)[static_cast<size_t>(i)].get();
    level = &node->children;
  }
  return node;
}

}  // namespace testsupport
