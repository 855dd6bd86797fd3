// A small fake file system over the drive and item model, for engine tests
// (model, saving, wiping, sessions): a drive whose folders read their children
// lazily from an in-memory description of the medium, files with contents
// that SaveTo writes, and builders for trees given as path tables. Header
// only, so it needs nothing but the engine library.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/mainsurface.h"
#include "core/stream.h"
#include "core/textconv.h"
#include "core/treesink.h"
#include "engine/model/customdirectory.h"
#include "engine/model/customdrive.h"
#include "engine/model/customfile.h"
#include "engine/model/itemicon.h"
#include "engine/model/modelswitches.h"
#include "engine/model/savedfile.h"

namespace testsupport {

// One entry of a folder as the fake medium holds it.
struct FakeEntry {
  std::u16string name;
  bool folder = false;
  int64_t size = 0;
  uint32_t flags = 0;  // TItemFlags
  std::vector<FakeEntry> children;
  std::string content;
  uint64_t place = 0;  // a folder's VolumeIdentity; 0 none
};

inline FakeEntry FakeFileEntry(std::u16string name, int64_t size = 0, uint32_t flags = 0) {
  FakeEntry e;
  e.name = std::move(name);
  e.size = size;
  e.flags = flags;
  return e;
}

inline FakeEntry FakeFolderEntry(std::u16string name, std::vector<FakeEntry> children = {}, uint32_t flags = 0) {
  FakeEntry e;
  e.name = std::move(name);
  e.folder = true;
  e.flags = flags;
  e.children = std::move(children);
  return e;
}

inline std::u16string FakeNumber(int64_t value) { return Utf8ToUtf16(std::to_string(value)); }

class FakeFile : public TCustomFile {
 public:
  std::u16string GetReportLine() override { return GetName() + u"  " + FakeNumber(Size); }
  // Cells: 0 name, 1 size, 5 type name, 8 location.
  void UpdateTreeItem(ITreeNode& node) override {
    std::u16string typeName;
    node.SetImageIndex(GetItemIconIndex(this, typeName));
    node.SetCell(0, GetName());
    node.SetCell(1, FakeNumber(Size));
    node.SetCell(5, typeName);
    node.SetCell(8, GetLocation());
    node.SetData(this);
  }
  std::unique_ptr<TStream> CreateStream(bool) override {
    return std::make_unique<TMemoryStream>(std::vector<uint8_t>(Content.begin(), Content.end()));
  }
  // Writes Content into targetFolder the way every file system's SaveTo
  // does (TSavedFile), with Attributes; false when FailSave is set, when
  // FailAfter bytes were written (a read failing half-way) or the file
  // cannot be written.
  bool SaveTo(const std::string& targetFolder) override {
    ++SaveCalls;
    if (FailSave) return false;
    TSavedFile out;
    if (!out.Create(targetFolder, *this)) return false;
    if (FailAfter >= 0) {
      out.Write(Content.data(), std::min(Content.size(), static_cast<size_t>(FailAfter)));
      return false;
    }
    return out.Write(Content.data(), Content.size()) && out.Finish(*this, Attributes);
  }
  std::unique_ptr<TCustomItem> CreateSameClass() const override { return std::make_unique<FakeFile>(); }
  void Assign(const TCustomItem* source) override {
    TCustomFile::Assign(source);
    if (const auto* file = dynamic_cast<const FakeFile*>(source)) {
      Content = file->Content;
      Attributes = file->Attributes;
    }
  }

  std::string Content;
  uint32_t Attributes = 0x20;  // TFileAttr bits
  bool FailSave = false;
  int FailAfter = -1;  // bytes written before the save fails; -1 never
  int SaveCalls = 0;
};

class FakeDirectory : public TCustomDirectory {
 public:
  std::u16string GetReportLine() override { return GetName(); }
  // Cells: 0 name, 5 type name, 8 location.
  void UpdateTreeItem(ITreeNode& node) override {
    std::u16string typeName;
    node.SetImageIndex(GetItemIconIndex(this, typeName));
    node.SetCell(0, GetName());
    node.SetCell(5, typeName);
    node.SetCell(8, GetLocation());
    node.SetData(this);
  }
  bool ForEachChildAt(const TForEachCallback& callback, void* data, int depth) override {
    return WalkChildren(callback, data, depth, "FakeDirectory.ForEachChild: error! reclevel > maxdirdepth");
  }
  // Column 0 by name, column 1 by size (folders count as size 0); CompareHook
  // replaces it when set.
  int Compare(const TCustomItem* a, const TCustomItem* b, int column) override {
    if (CompareHook) return CompareHook(a, b, column);
    if (column == 1) {
      const int64_t sa = a->AsFile() ? a->AsFile()->Size : 0;
      const int64_t sb = b->AsFile() ? b->AsFile()->Size : 0;
      return (sa > sb) - (sa < sb);
    }
    const std::u16string na = a->GetName(), nb = b->GetName();
    return (na > nb) - (na < nb);
  }
  // Fills the children from Medium: deleted entries only with
  // DirReadIncludeDeleted, and then with DirReadOnlyDeleted no files that are
  // not deleted.
  void ReadChildren() override {
    ++Reads;
    if (ThrowOnRead) throw std::runtime_error("unreadable folder");
    if (FailRead) return;
    Children = std::make_unique<TItemList>();
    for (const FakeEntry& entry : Medium)
      if (Admits(entry)) AddChild(MakeItem(entry));
    ChildrenIncomplete = ReadInPart;
  }
  std::unique_ptr<TCustomItem> CreateSameClass() const override { return std::make_unique<FakeDirectory>(); }
  void Assign(const TCustomItem* source) override {
    TCustomDirectory::Assign(source);
    if (const auto* folder = dynamic_cast<const FakeDirectory*>(source)) {
      Medium = folder->Medium;
      Place = folder->Place;
    }
  }
  uint64_t VolumeIdentity() const override { return Place; }

  // A new item for a medium entry, on this folder's drive.
  std::unique_ptr<TCustomItem> MakeItem(const FakeEntry& entry) const {
    if (entry.folder) {
      auto folder = std::make_unique<FakeDirectory>();
      folder->Medium = entry.children;
      folder->Place = entry.place;
      folder->Name = entry.name;
      folder->Flags = entry.flags;
      folder->Drive = Drive;
      return folder;
    }
    auto file = std::make_unique<FakeFile>();
    file->Name = entry.name;
    file->Flags = entry.flags;
    file->Drive = Drive;
    file->Content = entry.content;
    file->SetSize(entry.size);
    return file;
  }

  static bool Admits(const FakeEntry& entry) {
    if (entry.flags & ifDeleted) return DirReadIncludeDeleted;
    return entry.folder || !(DirReadIncludeDeleted && DirReadOnlyDeleted);
  }

  std::vector<FakeEntry> Medium;
  uint64_t Place = 0;
  int Reads = 0;
  bool FailRead = false;
  // Reads the children but marks them as read in part (a part of the
  // folder could not be read).
  bool ReadInPart = false;
  bool ThrowOnRead = false;
  std::function<int(const TCustomItem*, const TCustomItem*, int)> CompareHook;
};

class FakeDrive : public TCustomDrive {
 public:
  std::u16string GetFileSystemName() const override { return u"FAKE"; }
  std::u16string GetReportHeader() override { return u"Name  Size"; }
  bool ReadSec(uint32_t count, void* buffer, bool showErrors, int64_t sector) override {
    return ReadPartitionSectors(count, buffer, showErrors, sector);
  }
  // Succeeds unless MountSucceeds is false (then dfNotMounted is set); throws
  // when ThrowOnMount is set. A mounted drive gets its top folders.
  bool MountDrive(bool silent, bool) override {
    ++Mounts;
    LastMountSilent = silent;
    if (ThrowOnMount) throw std::runtime_error("mount exploded");
    if (!MountSucceeds) {
      Flags |= dfNotMounted;
      return false;
    }
    Flags &= ~static_cast<uint32_t>(dfNotMounted);
    CreateRootDirectories();
    return true;
  }
  bool FindLostData() override { return false; }
  // One top node per existing top folder, each with its subfolders.
  void AddDriveToTreeLeft() override {
    if (!MainForm || !MainForm->TreeLeft) return;
    ITreeSink& tree = *MainForm->TreeLeft;
    TTreeUpdate update(tree);
    tree.Clear();
    ITreeNode** nodes[] = {&MainForm->NodeRoot, &MainForm->NodeDeleted, &MainForm->NodeLost,
                           &MainForm->NodeOtherLost, &MainForm->NodeSearched};
    for (int i = tfRoot; i <= tfSearched; ++i) {
      TCustomDirectory* top = TopDir(i);
      if (!top) continue;
      top->SetChildrenRead(false, true);
      ITreeNode* node = tree.AddNode(nullptr);
      node->SetCell(0, top->GetName());
      node->SetData(top);
      *nodes[i - tfRoot] = node;
      top->AddChildrenToTree(*MainForm, node, true);
    }
  }
  void AddTreeHeaderSections() override {
    if (!MainForm || !MainForm->TreeRight) return;
    MainForm->TreeRight->ClearColumns();
    MainForm->TreeRight->AddColumn({u"Name", 200, TColumnKind::Text, true, true});
    MainForm->TreeRight->AddColumn({u"Size", 80, TColumnKind::Number, false, true});
  }
  void CreateRootDirectories() override {
    auto make = [] { return std::make_unique<FakeDirectory>(); };
    CreateMissingRootDirectories(make, make);
  }

  int Mounts = 0;
  bool LastMountSilent = false;
  bool MountSucceeds = true;
  bool ThrowOnMount = false;
};

// A fake drive with its five top folders, each with an empty children list
// (FreeChildren lets a folder read its Medium instead).
inline std::unique_ptr<FakeDrive> MakeFakeDrive(std::u16string name = u"fake") {
  auto drive = std::make_unique<FakeDrive>();
  drive->Name = std::move(name);
  drive->CreateRootDirectories();
  for (int i = tfRoot; i <= tfSearched; ++i) drive->TopDir(i)->Children = std::make_unique<TItemList>();
  return drive;
}

// Adds the item that path names below folder ("a/b/c.txt"; a path ending in
// "/" names a folder), creating the folders on the way as FakeDirectory
// objects with empty children lists. The flags and size go to the last item
// only. Returns that item.
inline TCustomItem* AddFakePath(TCustomDirectory& folder, std::u16string_view path, int64_t size = 0,
                                uint32_t flags = 0) {
  TCustomDirectory* current = &folder;
  size_t start = 0;
  while (start < path.size()) {
    const size_t slash = path.find(u'/', start);
    const std::u16string part(path.substr(start, slash == std::u16string_view::npos ? path.npos : slash - start));
    const bool last = slash == std::u16string_view::npos || slash + 1 == path.size();
    if (slash == std::u16string_view::npos) {
      auto file = std::make_unique<FakeFile>();
      file->Name = part;
      file->Drive = folder.Drive;
      file->Flags = flags;
      file->SetSize(size);
      TCustomItem* added = file.get();
      current->AddChild(std::move(file));
      return added;
    }
    TCustomItem* found = current->FindChildByName(part, true, 0);
    if (!found) {
      auto made = std::make_unique<FakeDirectory>();
      made->Name = part;
      made->Drive = folder.Drive;
      made->Children = std::make_unique<TItemList>();
      found = made.get();
      current->AddChild(std::move(made));
    }
    if (last) {
      found->Flags = flags;
      return found;
    }
    current = found->AsDirectory();
    start = slash + 1;
  }
  return current;
}

}  // namespace testsupport
