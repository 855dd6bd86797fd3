// Deep copies of folders and copies of files into other folders (the
// "Searched" folder, rebuilt folder trees).
#include "core/debugbox.h"
#include "engine/model/customdirectory.h"
#include "engine/model/customfile.h"

namespace {

// A new item of the source's class with the source's fields, or nullptr.
std::unique_ptr<TCustomItem> CopyOf(const TCustomItem& source, bool setLocation) {
  std::unique_ptr<TCustomItem> copy = NewItemOfSameClass(source);
  if (!copy) return nullptr;
  source.AssignTo(copy.get());
  // Set after AssignTo, which has already copied the source's own location. A file in "docs" below
  // "Root" gets "Root/docs".
  if (setLocation) copy->SetLocation(source.GetPath(nullptr));
  return copy;
}

}  // namespace

void TCustomDirectory::CloneTo(TCustomDirectory* target, bool withChildren, bool setLocation) {
  if (!target) return;
  // Cloning into the folder's own subtree would add copies to the lists being walked. LiesInside
  // starts at the parent, so the folder itself needs its own test.
  if (target == this || target->LiesInside(this)) {
    DebugOutput("TCustomDirectory.CloneTo: error! target folder lies inside the copied folder", 1);
    return;
  }
  clone(this, target, withChildren, 0, setLocation);
}

void TCustomDirectory::clone(const TCustomDirectory* source, TCustomDirectory* target, bool withChildren, int depth,
                             bool setLocation) {
  // Depth 0 is the folder first passed in. A branch beyond the limit is dropped, while its
  // siblings are still copied.
  if (depth > kMaxDirDepth) {
    DebugOutput("TCustomDirectory.clone: error! reclevel > maxdirdepth (invalid directory tree)", 1);
    return;
  }
  if (!source || !target) return;
  if (!target->Children) target->Children = std::make_unique<TItemList>();
  std::unique_ptr<TCustomItem> made = CopyOf(*source, setLocation);
  TCustomDirectory* copy = made ? made->AsDirectory() : nullptr;
  if (!copy) return;
  copy->Children = std::make_unique<TItemList>();
  // A true result means the copy was not taken, so copy must not be used after it. Otherwise
  // target owns the object and the raw pointer stays usable for the children.
  if (target->AddChild(std::move(made))) return;
  if (!withChildren) return;
  const size_t count = source->ChildCount();
  // The count is fixed at the start and checked again each round, so the loop neither follows a
  // growing list nor runs past a shrunken one.
  for (size_t i = 0; i < count && i < source->ChildCount(); ++i) {
    const TCustomItem* child = source->Child(i);
    if (!child) continue;
    if (const TCustomDirectory* folder = child->AsDirectory()) {
      clone(folder, copy, true, depth + 1, setLocation);
    } else if (child->AsFile()) {
      copy->AddChild(CopyOf(*child, setLocation));
    }
  }
}

TCustomItem* AddFileCopyToDirectory(const TCustomFile* file, TCustomDirectory* folder, bool setLocation) {
  if (!file || !folder) return nullptr;
  std::unique_ptr<TCustomItem> copy = CopyOf(*file, setLocation);
  // Taken before the move below, which leaves copy empty.
  TCustomItem* added = copy.get();
  if (!copy || folder->AddChild(std::move(copy))) return nullptr;
  return added;
}
