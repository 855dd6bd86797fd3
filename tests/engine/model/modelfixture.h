// The common set-up of the model tests: default options and switches, a
// fake main window, and a fake drive with its five top folders.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/modeloptions.h"
#include "engine/model/modelswitches.h"
#include "tests/support/fakefs.h"
#include "tests/support/fakemainform.h"

namespace modeltest {

class ModelTest : public ::testing::Test {
 protected:
  ModelTest() : scopedForm_(&form), drive(testsupport::MakeFakeDrive()) {
    ModelOptions = TModelOptions();
    DirReadIncludeDeleted = false;
    DirReadOnlyDeleted = false;
    ForEachRecursive = false;
  }
  ~ModelTest() override { ModelOptions = TModelOptions(); }

  TCustomDirectory& Root() { return *drive->RootDir; }
  TCustomItem* Add(std::u16string_view path, int64_t size = 0, uint32_t flags = 0) {
    return testsupport::AddFakePath(Root(), path, size, flags);
  }
  // The names of a folder's children in list order.
  static std::vector<std::u16string> Names(const TCustomDirectory& folder) {
    std::vector<std::u16string> names;
    for (size_t i = 0; i < folder.ChildCount(); ++i) names.push_back(folder.Child(i)->GetName());
    return names;
  }

  testsupport::FakeMainForm form;
  testsupport::ScopedMainForm scopedForm_;
  std::unique_ptr<testsupport::FakeDrive> drive;
};

// A chain of count nested folders below top ("d0/d1/..."); returns the
// deepest. The folders are of type Folder.
template <class Folder = testsupport::FakeDirectory>
TCustomDirectory* MakeChain(TCustomDirectory& top, int count) {
  TCustomDirectory* folder = &top;
  for (int i = 0; i < count; ++i) {
    auto child = std::make_unique<Folder>();
    child->Name = u"d" + testsupport::FakeNumber(i);
    child->Drive = top.Drive;
    child->Children = std::make_unique<TItemList>();
    TCustomDirectory* next = child.get();
    folder->AddChild(std::move(child));
    folder = next;
  }
  return folder;
}

// The item that path ("a/b.txt") names below folder, matching names only;
// nullptr when a part is missing.
inline TCustomItem* FindPath(const TCustomDirectory& folder, std::u16string_view path) {
  const TCustomDirectory* current = &folder;
  TCustomItem* found = nullptr;
  size_t start = 0;
  while (current && start <= path.size()) {
    const size_t slash = std::min(path.find(u'/', start), path.size());
    const std::u16string_view part = path.substr(start, slash - start);
    found = nullptr;
    for (size_t i = 0; i < current->ChildCount() && !found; ++i)
      if (current->Child(i)->GetName() == part) found = current->Child(i);
    if (!found || slash == path.size()) return found;
    current = found->AsDirectory();
    start = slash + 1;
  }
  return nullptr;
}

// The number of folder levels below folder, following the first child.
inline int ChainDepth(const TCustomDirectory& folder) {
  int depth = 0;
  const TCustomDirectory* f = &folder;
  while (f->ChildCount() > 0 && f->Child(0)->AsDirectory()) {
    f = f->Child(0)->AsDirectory();
    ++depth;
  }
  return depth;
}

}  // namespace modeltest
