/*
 * Manages the tree of found folders in memory: children are read, added, moved, counted, searched,
 * walked and freed with their folder. A null Children means not read, while an empty list means
 * read with nothing in it. TryReadChildren and FreeChildren lead from one state to the other, and
 * TTemporaryChildren pairs them for one operation. Lists being freed pass through DestroyItems,
 * which may keep one as the thread's spare for NewChildrenList to hand out again.
 */
#include "engine/model/customdirectory.h"

#include <exception>

#include "core/buffers.h"
#include "core/debugbox.h"
#include "core/mainsurface.h"
#include "engine/model/customdrive.h"
#include "engine/model/customfile.h"
#include "engine/model/modelswitches.h"

namespace {

// Whether this thread's spare list exists: 0 not yet, 1 made, 2 gone again
// (the thread ends; folders freed after that keep no spare).
thread_local int spareState = 0;

// The emptied list that NewChildrenList gives out next; nullptr once the
// thread's objects are being destroyed.
TItemList* SpareChildren() {
  struct Spare {
    Spare() { spareState = 1; }
    ~Spare() { spareState = 2; }
    TItemList list;
  };
  // Tested before spare is named, because a thread_local object must not be used after its
  // destructor has run. Folders can still be freed that late in a thread's end.
  if (spareState == 2) return nullptr;
  thread_local Spare spare;
  return &spare.list;
}

// Frees the items and everything below them, in list order, one level after
// the other: folders hand their children to the queue before they go, so the
// destruction never recurses. The emptied list is kept as the spare when it
// has more room than the one kept and not too much.
void DestroyItems(TItemList items) {
  // Counts by index and asks for size() each time, since the loop appends to items while it runs
  // and push_back may move the whole list. The folder pointer stays valid then, as it points to
  // the object and not into the list.
  for (size_t i = 0; i < items.size(); ++i) {
    TCustomDirectory* folder = items[i] ? items[i]->AsDirectory() : nullptr;
    if (folder && folder->Children) {
      for (auto& child : *folder->Children) items.push_back(std::move(child));
      folder->Children->clear();
    }
    // The folder's list is empty by now, so its destructor calls DestroyItems with nothing to
    // descend into. Without the hand-over above, each level of the tree would take more stack.
    items[i].reset();
  }
  items.clear();
  TItemList* spare = SpareChildren();
  if (spare && items.capacity() > spare->capacity() && items.capacity() <= kMaxSpareChildren)
    *spare = std::move(items);
}

// Brings a comparison to -1, 0 or 1, so that Sort can negate it for descending order without
// overflow.
int Sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

std::unique_ptr<TItemList> NewChildrenList() {
  auto list = std::make_unique<TItemList>();
  if (TItemList* spare = SpareChildren()) list->swap(*spare);
  return list;
}

void FitChildrenList(TItemList& list) {
  // With 10 entries the limit is 36: room for 36 is kept, room for 37 is given back. The fixed 16
  // spares very short lists a new allocation.
  if (list.capacity() > 2 * list.size() + 16) list.shrink_to_fit();
}

TCustomDirectory::TCustomDirectory() = default;

TCustomDirectory::~TCustomDirectory() {
  if (Children) DestroyItems(std::move(*Children));
}

void TCustomDirectory::Assign(const TCustomItem* source) {
  const TCustomDirectory* folder = source ? source->AsDirectory() : nullptr;
  if (!folder) return;
  TCustomItem::Assign(source);
  ChildrenRead = folder->ChildrenRead;
}

void TCustomDirectory::Clear() {
  if (!Children) return;
  // The items are detached first, so the folder already shows an empty list while they are being
  // destroyed.
  TItemList items = std::move(*Children);
  Children->clear();
  DestroyItems(std::move(items));
}

void TCustomDirectory::FreeChildren() {
  Clear();
  Children.reset();
  ChildrenIncomplete = false;
}

bool TCustomDirectory::TryReadChildren() {
  ChildrenIncomplete = false;
  try {
    ReadChildren();
  } catch (const std::exception& e) {
    DebugException("TCustomDirectory.ReadChildren", e);
    // A list filled halfway before the exception must not pass for a complete one, so it goes and
    // the folder counts as not read.
    FreeChildren();
  } catch (...) {
    DebugOutput("TCustomDirectory.ReadChildren: unknown exception", 1);
    FreeChildren();
  }
  return Children != nullptr;
}

TCustomItem* TCustomDirectory::Child(size_t index) const {
  return Children && index < Children->size() ? (*Children)[index].get() : nullptr;
}

std::unique_ptr<TCustomItem> TCustomDirectory::AddChild(std::unique_ptr<TCustomItem> item) {
  if (!item) return nullptr;
  // Only a folder with children can hold this one.
  const TCustomDirectory* folder = item->AsDirectory();
  // Taking in an ancestor would make the folders own each other in a ring, cut off from the tree
  // and never freed. The refused item goes back, so the caller still owns it.
  if (folder && (folder == this || (folder->ChildCount() > 0 && LiesInside(folder)))) return item;
  if (!Children) Children = std::make_unique<TItemList>();
  item->Parent = this;
  Children->push_back(std::move(item));
  return nullptr;
}

std::unique_ptr<TCustomItem> TCustomDirectory::TakeChild(TCustomItem* child) {
  if (!Children || !child) return nullptr;
  for (auto it = Children->begin(); it != Children->end(); ++it) {
    if (it->get() != child) continue;
    std::unique_ptr<TCustomItem> taken = std::move(*it);
    Children->erase(it);
    taken->Parent = nullptr;
    return taken;
  }
  return nullptr;
}

bool TCustomDirectory::MoveChildTo(TCustomItem* child, TCustomDirectory* target) {
  if (!child || !target || child->Parent != this) return false;
  // Checked while the child is still in its list: once TakeChild has removed it, a refusal by
  // AddChild would destroy it at the end of this method.
  if (const TCustomDirectory* folder = child->AsDirectory(); folder && (target == folder || target->LiesInside(folder)))
    return false;
  std::unique_ptr<TCustomItem> taken = TakeChild(child);
  if (!taken) return false;
  return target->AddChild(std::move(taken)) == nullptr;
}

bool TCustomDirectory::WalkChildren(const TForEachCallback& callback, void* data, int depth,
                                    const char* depthErrorLine) {
  if (depth > kMaxDirDepth) {
    DebugOutput(depthErrorLine, 1);
    // True and not false, so that only the branch that is too deep ends and its neighbours are
    // still walked.
    return true;
  }
  // Lives until this method returns. When it had to read the children, the item pointers the
  // callback received die with it and must not be kept.
  TTemporaryChildren readForWalk(*this);
  const size_t count = ChildCount();
  // Two bounds, because a callback may change the list: count leaves out children appended
  // meanwhile, and ChildCount() ends the loop when some were removed.
  for (size_t i = 0; i < count && i < ChildCount(); ++i) {
    TCustomItem* child = (*Children)[i].get();
    if (!child) continue;
    const bool goOn = callback(child, data);
    ProcessMainFormMessages();
    if (!goOn) return false;
  }
  if (!ForEachRecursive) return true;
  // A second pass, so every child of this folder is reported before anything below it. The
  // pointers are fetched again because the callbacks may have changed the list.
  for (size_t i = 0; i < count && i < ChildCount(); ++i) {
    TCustomItem* child = (*Children)[i].get();
    TCustomDirectory* folder = child ? child->AsDirectory() : nullptr;
    if (folder && !folder->ForEachChildAt(callback, data, depth + 1)) return false;
  }
  return true;
}

void TCustomDirectory::SetChildrenRead(bool value, bool recursive) { SetChildrenReadAt(value, recursive, 0); }

void TCustomDirectory::SetChildrenReadAt(bool value, bool recursive, int depth) {
  ChildrenRead = value;
  if (!recursive || !Children || depth >= kMaxDirDepth) return;
  for (const auto& child : *Children) {
    TCustomDirectory* folder = child ? child->AsDirectory() : nullptr;
    if (folder) folder->SetChildrenReadAt(value, true, depth + 1);
  }
}

bool TCustomDirectory::IsDeleted() const {
  const TCustomDirectory* folder = this;
  const TCustomDirectory* top = this;
  // The level limit also ends the search if the parent links form a ring. top keeps the last
  // folder visited, which the test after the loop compares with DeletedDir.
  for (int level = 0; folder && level <= kMaxDirDepth; ++level) {
    if (folder->Flags & ifDeleted) return true;
    top = folder;
    folder = folder->Parent;
  }
  return Drive && Drive->DeletedDir && top == Drive->DeletedDir.get();
}

TCustomItem* TCustomDirectory::FindChildByName(const std::u16string& name, bool isFolder, int64_t size) const {
  if (!Children) return nullptr;
  try {
    for (const auto& child : *Children) {
      if (!child) continue;
      if (isFolder) {
        if (child->AsDirectory() && child->GetName() == name) return child.get();
      } else if (const TCustomFile* file = child->AsFile()) {
        if (file->Size == size && file->GetName() == name) return child.get();
      }
    }
  } catch (const std::exception& e) {
    DebugException("TCustomdirectory.FindChildByName", e);
  }
  return nullptr;
}

void TCustomDirectory::getitemscount(int64_t& folders, int64_t& files, bool recursive) const {
  // Zeroed here and not in CountItemsAt, which only adds and is called again for each level.
  folders = 0;
  files = 0;
  CountItemsAt(folders, files, recursive, 0);
}

void TCustomDirectory::CountItemsAt(int64_t& folders, int64_t& files, bool recursive, int depth) const {
  if (!Children) return;
  for (const auto& child : *Children) {
    if (!child) continue;
    if (const TCustomDirectory* folder = child->AsDirectory()) {
      ++folders;
      if (recursive && depth < kMaxDirDepth) folder->CountItemsAt(folders, files, true, depth + 1);
    } else if (child->AsFile()) {
      ++files;
    }
  }
}

std::unique_ptr<TCustomItem> TCustomDirectory::AddToSubfolder(const std::u16string& name,
                                                              std::unique_ptr<TCustomItem> item) {
  if (!item) return nullptr;
  TCustomItem* found = FindChildByName(name, true, 0);
  TCustomDirectory* subfolder = found ? found->AsDirectory() : nullptr;
  if (!subfolder) {
    std::unique_ptr<TCustomItem> made = NewItemOfSameClass(*this);
    subfolder = made ? made->AsDirectory() : nullptr;
    if (!subfolder) return item;
    subfolder->SetName(name);
    subfolder->Drive = Drive;
    // With an empty list the folder counts as read; without one, TTemporaryChildren would try to
    // read this folder, made in memory, from the file system.
    subfolder->Children = std::make_unique<TItemList>();
    AddChild(std::move(made));  // a new, empty folder is always taken
  }
  // subfolder is still valid after the move above, since only the ownership went to the list. A
  // refused item comes back to the caller, but a subfolder made for it stays.
  return subfolder->AddChild(std::move(item));
}

void TCustomDirectory::Sort(bool ascending, int column) {
  if (ChildCount() < 2) return;
  try {
    SortList(*Children, [this, ascending, column](const std::unique_ptr<TCustomItem>& a,
                                                  const std::unique_ptr<TCustomItem>& b) {
      // A null entry counts as equal to any other, which keeps null pointers away from Compare.
      if (!a || !b) return 0;
      const int order = Sign(Compare(a.get(), b.get(), column));
      return ascending ? order : -order;
    });
  } catch (const std::exception& e) {
    DebugException("TCustomDirectory.Sort", e);
  }
}

TTemporaryChildren::TTemporaryChildren(TCustomDirectory& folder) : folder_(folder) {
  // read_ becomes true only when this object did the reading. In nested operations the inner one
  // finds the list present and leaves it for the outer one to free.
  if (!folder_.Children) read_ = folder_.TryReadChildren();
}

TTemporaryChildren::~TTemporaryChildren() {
  if (read_) folder_.FreeChildren();
}
