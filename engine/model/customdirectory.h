// The base of every found folder: a TCustomItem that owns a list of child
// items, read lazily from the file system. The model itself walks, counts,
// copies, searches and sorts the children and puts subfolders into the main
// window's folder tree; each file system reads the children and orders two of
// them. Every walk is bounded by kMaxDirDepth.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/customitem.h"

class TMainFormSurface;

// The children of a folder; the folder owns them.
using TItemList = std::vector<std::unique_ptr<TCustomItem>>;
// A new, empty children list for a folder about to be read. The list of the
// folder freed last on this thread comes back with its room (lists of up to
// kMaxSpareChildren entries are kept), so that reading folder after folder,
// as walks do, neither grows each list from nothing nor asks the heap for
// large blocks among the many small ones of the names.
std::unique_ptr<TItemList> NewChildrenList();
constexpr size_t kMaxSpareChildren = 65536;
// Gives back the room of a list read into from NewChildrenList beyond
// twice its entries, so that a small folder that stays does not keep a
// large list's room.
void FitChildrenList(TItemList& list);
// Called by ForEachChild with each item and the caller's data; false stops
// the walk.
using TForEachCallback = std::function<bool(TCustomItem* item, void* data)>;

class TCustomDirectory : public TCustomItem {
 public:
  // As TCustomItem, no children list, ChildrenRead false.
  TCustomDirectory();
  // Frees the whole subtree (without recursion, so a damaged, very deep tree
  // cannot overflow the stack).
  ~TCustomDirectory() override;

  // Copies the item fields and ChildrenRead from another folder; nothing when
  // source is not a folder. The children are never copied or shared: the
  // target keeps its own list.
  void Assign(const TCustomItem* source) override;
  // The base part of the folder's session record, then ChildrenRead and the
  // children, each with its kind (see ReadFolderChildren and
  // WriteFolderChildren in sessionfile.h). False when the record is damaged
  // or the stream fails.
  bool LoadFromStream(TStream& stream) override;
  bool SaveToStream(TStream& stream) override;

  // The virtual operations in their contract order.

  // Frees every child, then empties the list (the list itself stays).
  virtual void Clear();
  // Walks the children (see WalkChildren, which implementations call with
  // their own log line); depth is the nesting depth of this folder in the
  // walk, 0 at its start. Returns false when a callback stopped the walk.
  virtual bool ForEachChildAt(const TForEachCallback& callback, void* data, int depth) = 0;
  // Puts the subfolders into the main window's folder tree below node (which
  // must carry an item), reading the children when needed; with recursive
  // their subfolders too, and the folder counts as read. Nothing when
  // ChildrenRead is set. Never throws.
  virtual void AddChildrenToTree(TMainFormSurface& form, ITreeNode* node, bool recursive);
  // The order of two children for a file-list column: exactly -1, 0 or 1.
  virtual int Compare(const TCustomItem* item1, const TCustomItem* item2, int column) = 0;
  // Sets ChildrenRead; with recursive also on every folder below, depth first.
  virtual void SetChildrenRead(bool value, bool recursive);
  // Appends a deep copy of this folder to target's children: a new object of
  // the folder's class with its fields and a children list of its own, its
  // location set to this folder's path when setLocation is true; with
  // withChildren every file and folder below is copied the same way, down to
  // kMaxDirDepth (deeper levels are logged and left out). Children whose class
  // cannot be copied are skipped. Nothing when target is nullptr, this folder
  // or inside it.
  virtual void CloneTo(TCustomDirectory* target, bool withChildren, bool setLocation);
  // True when this folder or an ancestor (at most 256 levels up) is flagged
  // deleted, or the topmost folder reached is the drive's DeletedDir.
  virtual bool IsDeleted() const;
  // The first child that is a folder of exactly that name (isFolder), or a
  // file of exactly that name and size; nullptr when none or on an error.
  virtual TCustomItem* FindChildByName(const std::u16string& name, bool isFolder, int64_t size) const;
  // Creates the children list and fills it from the file system, honouring
  // DirReadIncludeDeleted and DirReadOnlyDeleted; on failure Children stays
  // nullptr.
  virtual void ReadChildren() = 0;
  // Counts the child folders and files; with recursive also those of all
  // levels below, at most kMaxDirDepth deep. Unread children are not read.
  virtual void getitemscount(int64_t& folders, int64_t& files, bool recursive) const;
  // Adds item to the child folder of that name, creating it (a new folder of
  // this folder's class, same drive, empty children list) when missing.
  // Returns nullptr when the item was added, else the item itself (no folder
  // could be made, or the item is a folder that holds this one).
  virtual std::unique_ptr<TCustomItem> AddToSubfolder(const std::u16string& name, std::unique_ptr<TCustomItem> item);
  // Where the folder's own records lie on the volume, the same for every
  // object read for that folder (and different for the deleted and the live
  // reading of one place): the save knows a folder met twice by it. 0 when
  // the folder has no such place (made in memory, or not known).
  virtual uint64_t VolumeIdentity() const { return 0; }
  // Sorts the children in place by Compare for the column (inverted when not
  // ascending), with the middle-pivot quicksort: a Compare that is not a
  // consistent order gives some order, never a fault. Equal entries may
  // change places.
  virtual void Sort(bool ascending, int column);

  // ForEachChildAt from depth 0: calls callback(item, data) for every child,
  // and below when ForEachRecursive is set.
  bool ForEachChild(const TForEachCallback& callback, void* data) { return ForEachChildAt(callback, data, 0); }
  // Calls ReadChildren; an exception is logged and leaves Children nullptr.
  // True when the folder has a children list afterwards.
  bool TryReadChildren();
  // Frees the children and the list: the folder counts as not read again.
  void FreeChildren();

  size_t ChildCount() const { return Children ? Children->size() : 0; }
  // The child at index; nullptr when out of range.
  TCustomItem* Child(size_t index) const;
  // Appends item (creating the list when missing) and makes this folder its
  // parent. Returns nullptr when added; returns the item itself when it is
  // this folder or a folder that holds it.
  std::unique_ptr<TCustomItem> AddChild(std::unique_ptr<TCustomItem> item);
  // Removes child from the list (keeping the order of the others) and hands
  // it over, parent cleared; nullptr when it is not a child of this folder.
  std::unique_ptr<TCustomItem> TakeChild(TCustomItem* child);
  // Moves child into target's children. False, with nothing changed, when it
  // is not a child of this folder or target is nullptr, the child itself or
  // inside it.
  bool MoveChildTo(TCustomItem* child, TCustomDirectory* target);

  TCustomDirectory* AsDirectory() override { return this; }
  const TCustomDirectory* AsDirectory() const override { return this; }

  // The children; nullptr while they are not read.
  std::unique_ptr<TItemList> Children;
  // True when the subfolders are in the folder tree together with their own
  // subfolders (stored in sessions).
  bool ChildrenRead = false;
  // True when the last reading of the children left some out (a part of the
  // folder's index could not be read): the list holds only what was read.
  // Set by ReadChildren, cleared with the list; not stored in sessions.
  bool ChildrenIncomplete = false;
  // True when the children are read and none was left out; callers that
  // tell the folders that could not be read tell every folder for which
  // this is false after reading.
  bool ChildrenReadWhole() const { return Children && !ChildrenIncomplete; }

 protected:
  // The walk that every file system's ForEachChildAt follows:
  // 1. deeper than kMaxDirDepth: log depthErrorLine (level 1) and return true;
  // 2. unread children are read for this walk only and freed at its end;
  // 3. callback(child, data) for every child in list order, with the main
  //    window's message pump after each call; false stops the walk;
  // 4. with ForEachRecursive, each child folder in list order is walked at
  //    depth + 1, stopping as soon as one returns false.
  // Children appended during the walk are not visited. Returns false when the
  // walk was stopped, else true.
  bool WalkChildren(const TForEachCallback& callback, void* data, int depth, const char* depthErrorLine);

 private:
  static void clone(const TCustomDirectory* source, TCustomDirectory* target, bool withChildren, int depth,
                    bool setLocation);
  void SetChildrenReadAt(bool value, bool recursive, int depth);
  void CountItemsAt(int64_t& folders, int64_t& files, bool recursive, int depth) const;
};

// Reads a folder's children for one operation when they are not read yet,
// and frees them again when the operation ends, so the tree is as before.
class TTemporaryChildren {
 public:
  explicit TTemporaryChildren(TCustomDirectory& folder);
  ~TTemporaryChildren();
  TTemporaryChildren(const TTemporaryChildren&) = delete;
  TTemporaryChildren& operator=(const TTemporaryChildren&) = delete;

 private:
  TCustomDirectory& folder_;
  bool read_ = false;
};

// Appends a copy of file (a new object of its class, its fields copied) to
// folder's children, with the file's path as location when setLocation is
// true. Returns the copy; nullptr when file or folder is nullptr or the
// file's class cannot be copied.
TCustomItem* AddFileCopyToDirectory(const TCustomFile* file, TCustomDirectory* folder, bool setLocation);
