/*
 * Moves the children of each placeholder into the folder that the table names for its key, then
 * frees the placeholder. MergeLostFolders takes a snapshot of the placeholders and passes them one
 * by one to MergeOne, which also serves MergeLostFolder. The table holds plain pointers while the
 * tree owns the items, so an item is purged from the table while it is still alive and freed only
 * afterwards.
 */
#include "engine/model/lostfoldermerge.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "core/debugbox.h"
#include "core/hashtables64.h"
#include "engine/model/customdirectory.h"
#include "engine/model/customfile.h"

namespace {

TCustomDirectory* TableFolder(THashTable64& table, int64_t key) {
  if (key < 0) return nullptr;
  return reinterpret_cast<TCustomDirectory*>(table.Find(key));
}

// Removes the table entries of folder and of every folder below it (each
// under its own key, when the entry is that folder). The tree below is
// walked with a stack of its own, so depth does not matter.
void PurgeFromTable(TCustomItem& item, THashTable64& table, const TLostFolderMergeRules& rules) {
  if (!rules.KeyOf) return;
  std::vector<TCustomDirectory*> pending;
  if (TCustomDirectory* folder = item.AsDirectory()) pending.push_back(folder);
  while (!pending.empty()) {
    TCustomDirectory* folder = pending.back();
    pending.pop_back();
    const int64_t key = rules.KeyOf(*folder);
    // A placeholder shares its key with the real folder, so only an entry that is this very folder
    // may go; removing by key alone would lose the merge target.
    if (key >= 0 && TableFolder(table, key) == folder) table.Remove(key);
    if (!folder->Children) continue;
    for (const auto& child : *folder->Children)
      if (child)
        if (TCustomDirectory* sub = child->AsDirectory()) pending.push_back(sub);
  }
}

TCustomItem* FindDuplicate(const TLostFolderMergeRules& rules, const TCustomDirectory& target,
                           const TCustomItem& item) {
  if (rules.FindDuplicate) return rules.FindDuplicate(target, item);
  const TCustomFile* file = item.AsFile();
  return target.FindChildByName(item.Name, item.AsDirectory() != nullptr, file ? file->Size : 0);
}

// Drops the emptied slots a merge left in the placeholder's list, whatever
// way the merge ends.
class TCompactOnExit {
 public:
  explicit TCompactOnExit(TCustomDirectory& folder) : folder_(folder) {}
  // Moved children leave null slots; erasing them inside the loop would invalidate its iterators.
  // A destructor also runs when a rule throws halfway.
  ~TCompactOnExit() {
    if (folder_.Children) std::erase(*folder_.Children, nullptr);
  }
  TCompactOnExit(const TCompactOnExit&) = delete;
  TCompactOnExit& operator=(const TCompactOnExit&) = delete;

 private:
  TCustomDirectory& folder_;
};

// Example: a placeholder with key 57 holds a.txt and b.txt, and folder 57 already has an equal
// a.txt: Replaced grows by 1, Moved by 2 and Merged by 1.
bool MergeOne(TCustomDirectory& container, TCustomDirectory& placeholder, THashTable64& table,
              const TLostFolderMergeRules& rules, TLostFolderMergeResult& result,
              std::unordered_set<const TCustomItem*>& freed) {
  if (!rules.KeyOf) return false;
  TCustomDirectory* target = TableFolder(table, rules.KeyOf(placeholder));
  if (!target || target == &placeholder || target == placeholder.Parent) return false;
  // Moving the child that holds target into target would form a loop cut off from the tree.
  if (target->LiesInside(&placeholder)) {
    ++result.Refused;
    return false;
  }
  if (placeholder.ChildCount() == 0) return false;
  if (!target->Children) target->Children = std::make_unique<TItemList>();

  bool keep = false;
  {
    // The inner block ends before the placeholder is taken out and freed, so compact never touches
    // a dead folder.
    TCompactOnExit compact(placeholder);
    TItemList& list = *placeholder.Children;
    for (auto& slot : list) {
      if (!slot) continue;
      if (TCustomItem* duplicate = FindDuplicate(rules, *target, *slot)) {
        if (rules.TakeOver) rules.TakeOver(*slot, *duplicate);
        std::unique_ptr<TCustomItem> replaced = target->TakeChild(duplicate);
        if (replaced) {
          // Purging reads the keys of the whole subtree, so it must come before reset.
          PurgeFromTable(*replaced, table, rules);
          freed.insert(replaced.get());
          replaced.reset();
          ++result.Replaced;
        }
      }
      if (std::unique_ptr<TCustomItem> refused = target->AddChild(std::move(slot))) {
        // AddChild hands a refused child back; it regains its slot and parent, and keep saves the
        // placeholder from being freed together with it.
        refused->Parent = &placeholder;
        slot = std::move(refused);
        keep = true;
        continue;
      }
      ++result.Moved;
    }
  }
  if (keep) return false;
  std::unique_ptr<TCustomItem> emptied = container.TakeChild(&placeholder);
  if (!emptied) return false;
  PurgeFromTable(*emptied, table, rules);
  freed.insert(emptied.get());
  ++result.Merged;
  return true;
}

}  // namespace

bool MergeLostFolder(TCustomDirectory& container, TCustomDirectory& placeholder, THashTable64& table,
                     const TLostFolderMergeRules& rules, TLostFolderMergeResult& result) {
  std::unordered_set<const TCustomItem*> freed;
  return MergeOne(container, placeholder, table, rules, result, freed);
}

TLostFolderMergeResult MergeLostFolders(TCustomDirectory& container, THashTable64& table,
                                        const TLostFolderMergeRules& rules, const TLostFolderMergeStep& step) {
  TLostFolderMergeResult result;
  // MergeOne takes placeholders out of container.Children, so looping over that list directly
  // would break the iteration.
  std::vector<TCustomDirectory*> placeholders;
  if (container.Children) {
    placeholders.reserve(container.Children->size());
    for (const auto& child : *container.Children) {
      if (!child) continue;
      TCustomDirectory* folder = child->AsDirectory();
      if (folder && (!rules.IsPlaceholder || rules.IsPlaceholder(*child))) placeholders.push_back(folder);
    }
  }
  std::unordered_set<const TCustomItem*> freed;
  int64_t done = 0;
  for (TCustomDirectory* placeholder : placeholders) {
    try {
      // The freed test comes first because reading Parent of a freed placeholder would be invalid.
      if (!freed.contains(placeholder) && placeholder->Parent == &container)
        MergeOne(container, *placeholder, table, rules, result, freed);
    } catch (const std::exception& e) {
      if (rules.OnError)
        rules.OnError(e, done);
      else
        DebugException("MergeLostFolders", e);
    }
    // OnError gets the zero-based index, step the count: a failure in the first placeholder
    // reports 0, then step gets 1.
    ++done;
    if (step && !step(done)) {
      result.Cancelled = true;
      break;
    }
  }
  return result;
}
