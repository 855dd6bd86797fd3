// The base of every found file and folder: names, times, flags and
// condition, and the links to the owning drive and folder. Every file system
// derives its file and folder classes from TCustomFile and TCustomDirectory;
// the user interface, saving, wiping, searching and sessions work only
// through these classes. An item never owns its drive or parent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/model/itempool.h"
#include "engine/model/itemtime.h"
#include "engine/model/modelflags.h"

class TCustomDrive;
class TCustomDirectory;
class TCustomFile;
class ITreeNode;
class TStream;

// The first word of an item's session record.
constexpr uint32_t kItemRecordMarker = 0xFFEE0001;
// Longer names and locations are stored as their first 1024 characters.
constexpr size_t kMaxStoredNameChars = 1024;

class TCustomItem {
 public:
  // Times and drive zero, no flags, name and location empty, no parent,
  // condition unknown. Both are inline: an item is made and freed for every
  // file listed, and a derived class's own constructor and destructor take
  // them in.
  TCustomItem() = default;
  virtual ~TCustomItem() = default;
  TCustomItem(const TCustomItem&) = delete;
  TCustomItem& operator=(const TCustomItem&) = delete;

  // Items of every class live in the item pool (see TItemPool); the
  // virtual destructor hands the size of the item's own class back.
  static void* operator new(size_t size) { return TItemPool::Allocate(size); }
  static void operator delete(void* memory, size_t size) noexcept { TItemPool::Release(memory, size); }

  // The virtual operations in their contract order.

  // The item's name (a file system may show it differently).
  virtual std::u16string GetName() const;
  virtual void SetName(const std::u16string& name);
  // The original folder path of an item copied into another folder (the
  // "Searched" folder, rebuilt folders); empty otherwise.
  virtual std::u16string GetLocation() const;
  virtual void SetLocation(const std::u16string& location);
  // One line of the file-list report.
  virtual std::u16string GetReportLine() = 0;
  // Copies name, the six time words and the exact times, Drive, Flags,
  // location, Parent and Condition from source (name and location through
  // Get/Set). Nothing when source is nullptr. Derived classes copy their own
  // fields as well, and only from a source of a kind they know.
  virtual void Assign(const TCustomItem* source);
  // The same copy into target (target->Assign(this)); nothing for nullptr.
  virtual void AssignTo(TCustomItem* target) const;
  // Sets the name; returns true.
  virtual bool Rename(const std::u16string& newName);
  // The folder path of the item: the names of its ancestors from the top
  // folder down, joined by "/", stopping below stopFolder (nullptr: up to the
  // top folder), at most 256 ancestors. The item's own name is not part of
  // it; a top folder's path is empty.
  virtual std::u16string GetPath(const TCustomDirectory* stopFolder) const;
  // Reads the base part of the item's session record. False when its marker
  // is not kItemRecordMarker (nothing more of the base part is read) or the
  // stream ends. A string record with a wrong marker leaves that text empty.
  virtual bool LoadFromStream(TStream& stream);
  // Writes the base part of the item's session record; false on a stream
  // failure.
  virtual bool SaveToStream(TStream& stream);
  // Fills the item's cells in a row of the main window's file list.
  virtual void UpdateTreeItem(ITreeNode& node) = 0;

  // A new, empty object of the item's own class, or nullptr when the class
  // cannot be copied. Copies (CloneTo, AddFileCopyToDirectory) use it.
  virtual std::unique_ptr<TCustomItem> CreateSameClass() const { return nullptr; }
  // The item as a folder or a file; nullptr when it is not one.
  virtual TCustomDirectory* AsDirectory() { return nullptr; }
  virtual const TCustomDirectory* AsDirectory() const { return nullptr; }
  virtual TCustomFile* AsFile() { return nullptr; }
  virtual const TCustomFile* AsFile() const { return nullptr; }

  // True when the item lies inside folder (folder is one of its ancestors).
  // Also true when the parent chain is longer than can be followed, so that a
  // caller moving items stays on the safe side.
  bool LiesInside(const TCustomDirectory* folder) const;

  // The item's times: the exact one where it is known, else that of the DOS
  // words; 0 when neither is.
  TItemTime CreatedAt() const { return CreatedExact ? CreatedExact : ItemTimeOfDos(CreatedDate, CreatedTime); }
  TItemTime ModifiedAt() const { return ModifiedExact ? ModifiedExact : ItemTimeOfDos(ModifiedDate, ModifiedTime); }
  TItemTime AccessedAt() const {
    return AccessedExact ? AccessedExact : ItemTimeOfDos(AccessedDate, AccessedTime);
  }

  // The name as stored; GetName may show it differently.
  std::u16string Name;
  // The drive the item belongs to (borrowed).
  TCustomDrive* Drive = nullptr;
  // The folder that holds the item (borrowed); nullptr for the top folders.
  TCustomDirectory* Parent = nullptr;
  // MS-DOS time and date words, local time; 0 means unknown.
  uint16_t CreatedTime = 0;
  uint16_t CreatedDate = 0;
  uint16_t ModifiedTime = 0;
  uint16_t ModifiedDate = 0;
  uint16_t AccessedTime = 0;
  uint16_t AccessedDate = 0;
  // The same three times to the 100 ns and in any year, where the file
  // system records them finer or wider than DOS words hold (0: the words
  // are all there is).
  TItemTime CreatedExact = 0;
  TItemTime ModifiedExact = 0;
  TItemTime AccessedExact = 0;
  // TItemFlags bits.
  uint32_t Flags = 0;
  TItemCondition Condition = icUnknown;

 private:
  // Most items have no location, so it is only allocated when set.
  std::unique_ptr<std::u16string> location_;
};

// A new, empty object of exactly the item's class; nullptr when the class
// cannot be copied (CreateSameClass gives nothing or an object of another
// class, as an inherited CreateSameClass of a further derived class would).
std::unique_ptr<TCustomItem> NewItemOfSameClass(const TCustomItem& item);
