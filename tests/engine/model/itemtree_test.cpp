// Paths, deleted ancestry, counts, lookups and moves in folder trees given as
// path tables.
#include <gtest/gtest.h>

#include "engine/model/customdirectory.h"
#include "engine/model/customfile.h"
#include "modelfixture.h"

namespace {

using modeltest::ModelTest;
using testsupport::AddFakePath;
using testsupport::FakeDirectory;
using testsupport::FakeFile;

class ItemTree : public ModelTest {};

// A path names the folders above an item, not the item itself, and leaves out the stop folder.
// Root has nothing above it, and an item directly inside the stop folder has nothing in between,
// so both give an empty path.
TEST_F(ItemTree, GetPathFollowsTheAncestors) {
  Add(u"a.txt");
  Add(u"Documents/x.doc");
  Add(u"a/b/c/d.txt");
  TCustomDirectory* a = Root().FindChildByName(u"a", true, 0)->AsDirectory();
  TCustomItem* deep = a->FindChildByName(u"b", true, 0)->AsDirectory()->FindChildByName(u"c", true, 0)->AsDirectory()
                          ->FindChildByName(u"d.txt", false, 0);
  struct Case {
    const TCustomItem* item;
    const TCustomDirectory* stop;
    std::u16string path;
  } cases[] = {
      {Root().FindChildByName(u"a.txt", false, 0), nullptr, u"Root"},
      {&Root(), nullptr, u""},
      {Root().FindChildByName(u"Documents", true, 0)->AsDirectory()->Child(0), nullptr, u"Root/Documents"},
      {Root().FindChildByName(u"Documents", true, 0)->AsDirectory()->Child(0), &Root(), u"Documents"},
      {deep, nullptr, u"Root/a/b/c"},
      {deep, a, u"b/c"},
      {deep, deep->Parent, u""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.item->GetPath(c.stop), c.path);
}

// The limit keeps the ancestors nearest to the file: with 300 folders ending in d299, the 256 kept
// are d44 to d299, joined by 255 slashes. Root and the upper folders are dropped.
TEST_F(ItemTree, GetPathStopsAfter256Ancestors) {
  TCustomDirectory* deepest = modeltest::MakeChain(Root(), 300);
  auto* file = AddFakePath(*deepest, u"f.txt");
  std::u16string path = file->GetPath(nullptr);
  EXPECT_EQ(std::count(path.begin(), path.end(), u'/'), 255);
  EXPECT_EQ(path.substr(0, 4), u"d44/");
}

TEST_F(ItemTree, IsDeletedLooksAtEveryAncestorAndTheDeletedTopFolder) {
  // Neither x nor y is given ifDeleted; they count as deleted because they are below the drive's
  // Deleted folder.
  auto* underDeleted = AddFakePath(*drive->DeletedDir, u"x/y/")->AsDirectory();
  auto* plain = Add(u"p/q/")->AsDirectory();
  auto* belowDeleted = Add(u"gone/r/")->AsDirectory();
  // The flag goes on "gone", the parent, so the answer for "r" has to come from an ancestor.
  belowDeleted->Parent->Flags |= ifDeleted;
  auto* flagged = Add(u"s/", 0, ifDeleted)->AsDirectory();
  // Belongs to no parent folder, so the walk upwards ends at once and must answer false.
  FakeDirectory detached;
  struct Case {
    const TCustomDirectory* folder;
    bool deleted;
  } cases[] = {
      {underDeleted, true}, {drive->DeletedDir.get(), true}, {plain, false}, {&Root(), false},
      {belowDeleted, true}, {flagged, true},                  {&detached, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.folder->IsDeleted(), c.deleted) << Utf16ToUtf8(c.folder->GetPath(nullptr));
}

// Root itself is not counted. Its own level has docs and empty as folders and two files; the
// recursive count adds docs/sub and the three files further down, giving 3 and 5.
TEST_F(ItemTree, GetItemsCountCountsFoldersAndFiles) {
  for (auto path : {u"a.txt", u"b.txt", u"docs/c.txt", u"docs/sub/d.txt", u"docs/sub/e.txt", u"empty/"}) Add(path);
  int64_t folders = -1, files = -1;
  Root().getitemscount(folders, files, false);
  EXPECT_EQ(folders, 2);
  EXPECT_EQ(files, 2);
  // The variables still hold 2 and 2 from the first call, so 3 and 5 also show that the counts
  // start anew and are not added to.
  Root().getitemscount(folders, files, true);
  EXPECT_EQ(folders, 3);
  EXPECT_EQ(files, 5);
}

TEST_F(ItemTree, GetItemsCountStopsAtTheDepthLimit) {
  TCustomDirectory* deepest = modeltest::MakeChain(Root(), 300);
  AddFakePath(*deepest, u"f.txt");
  int64_t folders = 0, files = 0;
  Root().getitemscount(folders, files, true);
  // The chain has one folder per level, so this number tells how many levels were counted. The
  // file is in the last of the 300 folders, beyond the limit, which is why no file is found.
  EXPECT_EQ(folders, kMaxDirDepth + 1);
  EXPECT_EQ(files, 0);
}

// Name, kind and size must all match for a file, and case counts in the name. For a folder the
// size is ignored, so "Photo" is found with 12345. Of the two files called "same.txt", the size
// picks the second.
TEST_F(ItemTree, FindChildByName) {
  Add(u"Photo.jpg", 100);
  Add(u"Photo/");
  Add(u"same.txt", 5);
  Add(u"same.txt", 7);
  struct Case {
    std::u16string name;
    bool folder;
    int64_t size;
    bool found;
    int64_t foundSize;
  } cases[] = {
      {u"Photo.jpg", false, 100, true, 100}, {u"Photo.jpg", false, 99, false, 0}, {u"photo.jpg", false, 100, false, 0},
      {u"Photo", true, 12345, true, 0},       {u"Photo", false, 0, false, 0},      {u"Photo.jpg", true, 100, false, 0},
      {u"same.txt", false, 7, true, 7},
  };
  for (const auto& c : cases) {
    TCustomItem* item = Root().FindChildByName(c.name, c.folder, c.size);
    EXPECT_EQ(item != nullptr, c.found);
    // A folder that was found has no file size to compare.
    if (item && item->AsFile()) {
      EXPECT_EQ(item->AsFile()->Size, c.foundSize);
    }
  }
}

// Were docs moved below itself, the two would own each other and hang loose from Root. The refused
// calls must leave the tree as it was, which the check of docs->Parent confirms before the
// permitted move.
TEST_F(ItemTree, MovingAFolderIntoItsOwnSubtreeIsRefused) {
  auto* docs = Add(u"docs/")->AsDirectory();
  auto* inner = Add(u"docs/a/b/")->AsDirectory();
  auto* other = Add(u"other/")->AsDirectory();
  EXPECT_FALSE(Root().MoveChildTo(docs, inner));
  EXPECT_FALSE(Root().MoveChildTo(docs, docs));
  EXPECT_FALSE(Root().MoveChildTo(inner, other));  // not a child of Root
  EXPECT_EQ(docs->Parent, &Root());

  EXPECT_TRUE(Root().MoveChildTo(docs, other));
  EXPECT_EQ(docs->Parent, other);
  EXPECT_EQ(Names(Root()), std::vector<std::u16string>{u"other"});
  // Nothing was done to inner itself; its path changes because it is built from the parent links
  // above it.
  EXPECT_EQ(inner->GetPath(nullptr), u"Root/other/docs/a");
}

TEST_F(ItemTree, AddChildRefusesAFolderThatHoldsTheTarget) {
  auto* docs = Add(u"docs/")->AsDirectory();
  auto* inner = Add(u"docs/a/")->AsDirectory();
  // Ownership passes to the caller and the parent link is cleared; docs stays usable as a plain
  // pointer while some unique_ptr holds the folder.
  std::unique_ptr<TCustomItem> taken = Root().TakeChild(docs);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->Parent, nullptr);
  // AddChild returns what it refuses, so the folder is not lost, and returns null once it has
  // taken the item. Accepting here would put docs inside its own child.
  std::unique_ptr<TCustomItem> back = inner->AddChild(std::move(taken));
  ASSERT_TRUE(back);
  EXPECT_EQ(back.get(), docs);
  EXPECT_EQ(Root().AddChild(std::move(back)), nullptr);
  EXPECT_EQ(docs->Parent, &Root());
}

TEST_F(ItemTree, AddToSubfolderCreatesOrReusesAFolderOfTheSameClass) {
  auto file = std::make_unique<FakeFile>();
  // Kept because the unique_ptr is empty after the move; the last check uses it to see that the
  // file landed in the subfolder.
  TCustomItem* first = file.get();
  EXPECT_EQ(Root().AddToSubfolder(u"jpg", std::move(file)), nullptr);
  EXPECT_EQ(Root().AddToSubfolder(u"jpg", std::make_unique<FakeFile>()), nullptr);
  ASSERT_EQ(Root().ChildCount(), 1u);
  // Root is a FakeDirectory here, so the subfolder made for it must be one too. Two calls with the
  // same name leave one child, which holds both files.
  auto* jpg = dynamic_cast<FakeDirectory*>(Root().Child(0));
  ASSERT_TRUE(jpg);
  EXPECT_EQ(jpg->GetName(), u"jpg");
  EXPECT_EQ(jpg->Drive, drive.get());
  EXPECT_EQ(jpg->ChildCount(), 2u);
  EXPECT_EQ(first->Parent, jpg);
}

TEST_F(ItemTree, SetChildrenReadReachesEveryFolderBelow) {
  // Despite its name, this points to c, the deepest folder, so a walk that stopped early would
  // leave it unmarked.
  auto* a = Add(u"a/b/c/")->AsDirectory();
  Root().SetChildrenRead(true, false);
  EXPECT_TRUE(Root().ChildrenRead);
  EXPECT_FALSE(a->ChildrenRead);
  Root().SetChildrenRead(true, true);
  EXPECT_TRUE(a->ChildrenRead);
  EXPECT_TRUE(a->Parent->ChildrenRead);
}

// A folder that counts the folders of its kind alive.
class CountedFolder : public FakeDirectory {
 public:
  CountedFolder() { ++alive; }
  ~CountedFolder() override { --alive; }
  // One counter for the whole class; it is back at 0 when each folder built has also been
  // destroyed.
  static inline int alive = 0;
};

TEST_F(ItemTree, FreeingAVeryDeepTreeDoesNotRecurse) {
  // Deep enough to overflow the stack if each level were freed by recursion.
  modeltest::MakeChain<CountedFolder>(Root(), 200000);
  ASSERT_EQ(CountedFolder::alive, 200000);
  // Dropping the drive frees Root and with it the whole chain, so the counter can be checked
  // before the test ends.
  drive.reset();
  EXPECT_EQ(CountedFolder::alive, 0) << "every level is freed";
}

TEST_F(ItemTree, ClearFreesTheChildrenAndKeepsTheList) {
  Add(u"a/b.txt");
  Root().Clear();
  ASSERT_TRUE(Root().Children);
  EXPECT_EQ(Root().ChildCount(), 0u);
  // Clear leaves an empty list behind, while FreeChildren removes the list itself, so Children is
  // null afterwards.
  Root().FreeChildren();
  EXPECT_FALSE(Root().Children);
}

TEST_F(ItemTree, FreedChildrenListsComeBackWithTheirRoomUpToALimit) {
  NewChildrenList();  // whatever an earlier test left
  for (int i = 0; i < 500; ++i) Add(u"big/f" + testsupport::FakeNumber(i));
  TCustomDirectory* big = Root().Child(0)->AsDirectory();
  ASSERT_NE(big, nullptr);
  // Read before FreeChildren, which takes the list away from the folder. The spare handed out next
  // must have this same room but none of the 500 files.
  const size_t room = big->Children->capacity();
  big->FreeChildren();
  std::unique_ptr<TItemList> list = NewChildrenList();
  EXPECT_TRUE(list->empty());
  EXPECT_EQ(list->capacity(), room);
  EXPECT_EQ(NewChildrenList()->capacity(), 0u) << "the spare is handed out once";
  // A small folder read into it gives the room back.
  list->push_back(std::make_unique<FakeFile>());
  // With one item in room for at least 500, the list has to shrink, or each small folder would
  // hold on to the memory of a big one.
  FitChildrenList(*list);
  EXPECT_LT(list->capacity(), room);

  // A list larger than the limit is not kept.
  big->Children = std::make_unique<TItemList>();
  // The room is one past the limit although a single child goes in, so it is the capacity, not the
  // number of children, that decides whether the list is kept.
  big->Children->reserve(kMaxSpareChildren + 1);
  big->AddChild(std::make_unique<FakeFile>());
  big->FreeChildren();
  EXPECT_EQ(NewChildrenList()->capacity(), 0u);
}

}  // namespace
