// Putting a folder's subfolders into the main window's folder tree.
#include <exception>

#include "core/debugbox.h"
#include "core/mainsurface.h"
#include "core/treesink.h"
#include "engine/model/customdirectory.h"
#include "engine/model/itemicon.h"
#include "engine/model/modelswitches.h"

namespace {

// One level ahead: each child node's folder puts its own subfolders below it.
void AddGrandchildren(TMainFormSurface& form, ITreeNode* node) {
  for (int i = 0; i < node->ChildCount(); ++i) {
    ITreeNode* child = node->Child(i);
    TCustomItem* item = child ? child->Data() : nullptr;
    if (TCustomDirectory* folder = item ? item->AsDirectory() : nullptr) folder->AddChildrenToTree(form, child, false);
  }
}

}  // namespace

void TCustomDirectory::AddChildrenToTree(TMainFormSurface& form, ITreeNode* node, bool recursive) {
  if (!node || !node->Data() || ChildrenRead || !form.TreeLeft) return;
  try {
    if (!Children) {
      DirReadIncludeDeleted = IsAtOrBelow(node, form.NodeDeleted);
      DirReadOnlyDeleted = true;
      ForEachRecursive = false;
      TryReadChildren();
    }
    if (node->ChildCount() > 0 || !Children) {
      if (!recursive) return;
      AddGrandchildren(form, node);
      ChildrenRead = true;
      return;
    }
    for (size_t i = 0; i < ChildCount(); ++i) {
      TCustomItem* item = (*Children)[i].get();
      TCustomDirectory* folder = item ? item->AsDirectory() : nullptr;
      if (!folder) continue;
      ITreeNode* child = form.TreeLeft->AddNode(node);
      std::u16string typeName;
      child->SetCell(0, folder->GetName());
      child->SetData(folder);
      child->SetImageIndex(GetItemIconIndex(folder, typeName));
      form.ProcessMessages();
      if (recursive) folder->AddChildrenToTree(form, child, false);
    }
    if (recursive) ChildrenRead = true;
  } catch (const std::exception& e) {
    ChildrenRead = false;
    DebugException("TCustomDirectory.AddChildrenToTree", e);
  }
}
