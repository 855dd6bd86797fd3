// The merge of placeholder folders: a lost-data search or a lost-volume
// analyser collects found items below placeholders that stand for a parent
// folder it did not find, and later finds that folder among the items (a
// folder table maps a key, such as an MFT record number or a first cluster,
// to it). Merging moves each placeholder's children into the folder its key
// names and frees the emptied placeholder. The file system says how keys and
// duplicates are found; the merge itself keeps the tree and the table sound:
// it never makes a folder its own ancestor and never leaves a table entry
// pointing to a folder it freed.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>

class TCustomItem;
class TCustomDirectory;
class THashTable64;

// How the merge sees the items of one file system.
struct TLostFolderMergeRules {
  // The key under which a folder stands in the table (NTFS: MFTfileRef),
  // negative when it has none. Used for placeholders (the folder they stand
  // for) and to purge freed folders from the table.
  std::function<int64_t(const TCustomDirectory& folder)> KeyOf;
  // True for the children of the container that are placeholders to merge;
  // unset: every child folder is one.
  std::function<bool(const TCustomItem& item)> IsPlaceholder;
  // The child of target that moving item into target would duplicate;
  // nullptr when none. Unset: FindChildByName (a folder by name, a file by
  // name and size).
  std::function<TCustomItem*(const TCustomDirectory& target, const TCustomItem& item)> FindDuplicate;
  // Called with the moved item and the duplicate it replaces, just before the
  // duplicate is freed (NTFS: a file takes over the record number). Optional.
  std::function<void(TCustomItem& moved, const TCustomItem& replaced)> TakeOver;
  // Called when merging the placeholder at index (in the list as it was at
  // the start) raised; unset: the exception is logged (level 1).
  std::function<void(const std::exception& e, int64_t index)> OnError;
  // Table entries are keyed by KeyOf: a freed folder is removed from the table
  // when the table's entry for its key is that folder.
};

// Called after each placeholder with the number of placeholders looked at so
// far; returns false to stop the merge (cancel). Optional.
using TLostFolderMergeStep = std::function<bool(int64_t done)>;

// What a merge did.
struct TLostFolderMergeResult {
  int64_t Merged = 0;       // placeholders emptied into their folder and freed
  int64_t Moved = 0;        // children moved
  int64_t Replaced = 0;     // duplicates freed
  int64_t Refused = 0;      // placeholders kept because the move would form a loop
  bool Cancelled = false;   // the step callback stopped the merge
};

// Merges placeholder (a child of container) into the table's folder for its
// key: each child moves there, replacing a duplicate; the emptied
// placeholder is removed from container and freed. Nothing happens when the
// table has no folder for the key, the folder is the placeholder itself, its
// parent, or lies inside it (counted as refused), or the placeholder has no
// children. A child the target refuses stays in the placeholder, which then
// stays too. Every
// table entry that points to a freed folder (the placeholder, a duplicate or
// a folder inside a duplicate) is removed. Returns true when the placeholder
// was freed.
bool MergeLostFolder(TCustomDirectory& container, TCustomDirectory& placeholder, THashTable64& table,
                     const TLostFolderMergeRules& rules, TLostFolderMergeResult& result);

// MergeLostFolder for every placeholder among container's children, in list
// order (the list as it was at the start; placeholders freed on the way are
// not visited), calling step after each one. An exception in one
// placeholder goes to rules.OnError and the next one follows.
TLostFolderMergeResult MergeLostFolders(TCustomDirectory& container, THashTable64& table,
                                        const TLostFolderMergeRules& rules, const TLostFolderMergeStep& step = {});

