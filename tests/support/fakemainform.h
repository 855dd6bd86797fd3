// A main window for engine and dialog tests: recording trees, a message pump
// that counts its calls, an enabled flag and an icon mapping that tests can
// replace. No widgets.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/mainsurface.h"
#include "core/treesink.h"

namespace testsupport {

class FakeTreeNode : public ITreeNode {
 public:
  explicit FakeTreeNode(FakeTreeNode* parent) : parent_(parent) {}
  ITreeNode* Parent() const override { return parent_; }
  int ChildCount() const override { return static_cast<int>(children.size()); }
  ITreeNode* Child(int index) const override;
  TCustomItem* Data() const override { return data_; }
  void SetData(TCustomItem* item) override { data_ = item; }
  int ImageIndex() const override { return image_; }
  void SetImageIndex(int index) override { image_ = index; }
  std::u16string Cell(int column) const override;
  void SetCell(int column, const std::u16string& text) override;
  bool Expanded() const override { return expanded_; }
  void SetExpanded(bool expanded) override { expanded_ = expanded; }
  bool Hidden() const override { return hidden_; }
  void SetHidden(bool hidden) override { hidden_ = hidden; }
  bool Selected() const override { return selected; }

  bool selected = false;
  std::vector<std::unique_ptr<FakeTreeNode>> children;

 private:
  FakeTreeNode* parent_;
  TCustomItem* data_ = nullptr;
  int image_ = -1;
  std::vector<std::u16string> cells_;
  bool expanded_ = false;
  bool hidden_ = false;
};

class FakeTree : public ITreeSink {
 public:
  void BeginUpdate() override { ++updateDepth; ++beginUpdates; }
  void EndUpdate() override { --updateDepth; }
  void Clear() override { top.clear(); ++clears; }
  ITreeNode* AddNode(ITreeNode* parent) override;
  void DeleteChildren(ITreeNode* node) override;
  int TopCount() const override { return static_cast<int>(top.size()); }
  ITreeNode* Top(int index) const override;
  int SelectedCount() const override { return static_cast<int>(SelectedNodes().size()); }
  ITreeNode* Selected(int index) const override;
  void ClearColumns() override { columns.clear(); }
  void AddColumn(const TTreeColumn& column) override { columns.push_back(column); }

  // The selected nodes, depth first in display order.
  std::vector<FakeTreeNode*> SelectedNodes() const;
  // The node reached by following child indexes from a top node; nullptr
  // when a step is out of range.
  FakeTreeNode* At(std::initializer_list<int> path) const;

  std::vector<std::unique_ptr<FakeTreeNode>> top;
  std::vector<TTreeColumn> columns;
  int updateDepth = 0;
  int beginUpdates = 0;
  int clears = 0;
};

class FakeMainForm : public TMainFormSurface {
 public:
  FakeMainForm() {
    TreeLeft = &leftTree;
    TreeRight = &rightTree;
  }
  void ProcessMessages() override {
    ++pumps;
    if (onProcessMessages) onProcessMessages();
  }
  int MapIconIndex(int index) override { return mapIcon ? mapIcon(index) : index; }
  void SetEnabled(bool enabled) override {
    enabled_ = enabled;
    enabledChanges.push_back(enabled);
  }
  bool Enabled() const override { return enabled_; }

  FakeTree leftTree;
  FakeTree rightTree;
  int pumps = 0;
  // Runs at every pump (a user's click while an operation runs).
  std::function<void()> onProcessMessages;
  std::vector<bool> enabledChanges;
  std::function<int(int)> mapIcon;

 private:
  bool enabled_ = true;
};

// Makes a surface the global MainForm for its lifetime.
class ScopedMainForm {
 public:
  explicit ScopedMainForm(TMainFormSurface* surface) : previous_(MainForm) { MainForm = surface; }
  ~ScopedMainForm() { MainForm = previous_; }
  ScopedMainForm(const ScopedMainForm&) = delete;
  ScopedMainForm& operator=(const ScopedMainForm&) = delete;

 private:
  TMainFormSurface* previous_;
};

}  // namespace testsupport
