// Putting a folder's subfolders into the main window's folder tree.
#include <exception>

#include "core/debugbox.h"
#include "core/mainsurface.h"
#include "core/msgbox.h"
#include "core/placeholders.h"
#include "core/translate.h"
#include "core/treesink.h"
#include "engine/model/customdirectory.h"
#include "engine/model/itemicon.h"
#include "engine/model/modelswitches.h"

namespace {

// The folders of one tree step whose children could not be read, or only in
// part, told to the user once at the end of the step (a few of them by name).
class TUnreadableFolders {
 public:
  void Note(const TCustomDirectory& folder) {
    if (folder.ChildrenReadWhole()) return;
    if (count_++ < kNamed) names_ += (names_.empty() ? u"" : u", ") + folder.GetPath(nullptr);
  }
  void Tell() const {
    if (count_ == 0) return;
    const std::u16string names = count_ > kNamed ? names_ + u", ..." : names_;
    ShowMessageBox(FillPlaceholders(Translate("These folders could not be read: %s"), {names}), u"", MsgKind::Warning,
                   mbOK);
  }

 private:
  static constexpr int kNamed = 5;
  int count_ = 0;
  std::u16string names_;
};

// One level ahead: each child node's folder puts its own subfolders below it.
void AddGrandchildren(TMainFormSurface& form, ITreeNode* node, TUnreadableFolders& unreadable) {
  for (int i = 0; i < node->ChildCount(); ++i) {
    ITreeNode* child = node->Child(i);
    TCustomItem* item = child ? child->Data() : nullptr;
    if (TCustomDirectory* folder = item ? item->AsDirectory() : nullptr) {
      folder->AddChildrenToTree(form, child, false);
      unreadable.Note(*folder);
    }
  }
}

}  // namespace

void TCustomDirectory::AddChildrenToTree(TMainFormSurface& form, ITreeNode* node, bool recursive) {
  if (!node || !node->Data() || ChildrenRead || !form.TreeLeft) return;
  try {
    // A step asked for (recursive) tells the folders it could not read.
    TUnreadableFolders unreadable;
    if (!Children) {
      DirReadIncludeDeleted = IsAtOrBelow(node, form.NodeDeleted);
      DirReadOnlyDeleted = true;
      ForEachRecursive = false;
      TryReadChildren();
      unreadable.Note(*this);
    }
    if (node->ChildCount() > 0 || !Children) {
      if (!recursive) return;
      AddGrandchildren(form, node, unreadable);
      ChildrenRead = true;
      unreadable.Tell();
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
      if (recursive) {
        folder->AddChildrenToTree(form, child, false);
        unreadable.Note(*folder);
      }
    }
    if (recursive) {
      ChildrenRead = true;
      unreadable.Tell();
    }
  } catch (const std::exception& e) {
    ChildrenRead = false;
    DebugException("TCustomDirectory.AddChildrenToTree", e);
  }
}
