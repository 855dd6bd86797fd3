// The merge of placeholder folders into the folders their key names, over
// the fake file system: a folder's key is the number after "#" in its name
// (a placeholder "P#7" stands for the folder "docs#7").
#include "engine/model/lostfoldermerge.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "core/hashtables64.h"
#include "core/textconv.h"
#include "tests/support/fakefs.h"

namespace {

using testsupport::AddFakePath;
using testsupport::FakeDirectory;

int64_t KeyFromName(const TCustomDirectory& folder) {
  const size_t hash = folder.Name.find(u'#');
  return hash == std::u16string::npos ? -1 : std::stoll(Utf16ToUtf8(folder.Name.substr(hash + 1)));
}

// Every path below folder ("a/b/" for a folder), with the size of files.
std::set<std::string> Tree(const TCustomDirectory& folder, const std::string& prefix = "") {
  std::set<std::string> paths;
  for (size_t i = 0; i < folder.ChildCount(); ++i) {
    const TCustomItem* child = folder.Child(i);
    std::string path = prefix + Utf16ToUtf8(child->Name);
    if (const TCustomDirectory* sub = child->AsDirectory()) {
      paths.insert(path + "/");
      paths.merge(Tree(*sub, path + "/"));
    } else {
      paths.insert(path + ":" + std::to_string(child->AsFile()->Size));
    }
  }
  return paths;
}

class LostFolderMerge : public ::testing::Test {
 protected:
  LostFolderMerge() {
    container_.Children = std::make_unique<TItemList>();
    rules_.KeyOf = KeyFromName;
  }
  // Adds path below the container; a folder whose name has a key is entered
  // in the table.
  TCustomItem* Add(std::u16string_view path, int64_t size = 0) {
    TCustomItem* item = AddFakePath(container_, path, size);
    for (TCustomItem* at = item; at && at != &container_; at = at->Parent)
      if (TCustomDirectory* folder = at->AsDirectory(); folder && KeyFromName(*folder) >= 0 && at->Parent != &container_)
        table_.Put(KeyFromName(*folder), reinterpret_cast<intptr_t>(folder));
    return item;
  }
  TCustomDirectory* Folder(std::u16string_view path) { return Add(path)->AsDirectory(); }

  FakeDirectory container_;
  THashTable64 table_;
  TLostFolderMergeRules rules_;
};

TEST_F(LostFolderMerge, ChildrenMoveIntoTheirFolderAndTheDuplicateIsReplaced) {
  Add(u"R#5/docs#7/a.txt", 10);
  Add(u"R#5/docs#7/b.txt", 20);
  Add(u"P#7/b.txt", 20);
  Add(u"P#7/c.txt", 30);
  Add(u"P#7/sub/");
  std::set<std::string> replaced;
  rules_.TakeOver = [&](TCustomItem& moved, const TCustomItem& old) {
    replaced.insert(Utf16ToUtf8(moved.Name) + "<-" + Utf16ToUtf8(old.Name));
  };
  const TLostFolderMergeResult result = MergeLostFolders(container_, table_, rules_);
  EXPECT_EQ(Tree(container_), (std::set<std::string>{"R#5/", "R#5/docs#7/", "R#5/docs#7/a.txt:10",
                                                     "R#5/docs#7/b.txt:20", "R#5/docs#7/c.txt:30",
                                                     "R#5/docs#7/sub/"}));
  EXPECT_EQ(replaced, (std::set<std::string>{"b.txt<-b.txt"}));
  EXPECT_EQ(result.Merged, 1);
  EXPECT_EQ(result.Moved, 3);
  EXPECT_EQ(result.Replaced, 1);
  // Every moved child has its new parent.
  TCustomDirectory* docs = container_.Child(0)->AsDirectory()->Child(0)->AsDirectory();
  for (size_t i = 0; i < docs->ChildCount(); ++i) EXPECT_EQ(docs->Child(i)->Parent, docs);
}

TEST_F(LostFolderMerge, PlaceholdersWithoutAFolderOrThatWouldLoopStay) {
  // P#9 has no folder; P#8's folder lies inside P#8 itself; P#6's folder is
  // inside a child of P#6 (moving that child would make it its own
  // ancestor); E#7 is empty.
  Add(u"P#9/x.txt", 1);
  Add(u"P#8/inner#8/y.txt", 2);
  Add(u"P#6/outer/deep#6/z.txt", 3);
  Add(u"E#7/");
  Folder(u"R#5/docs#7/");
  const std::set<std::string> before = Tree(container_);
  const TLostFolderMergeResult result = MergeLostFolders(container_, table_, rules_);
  EXPECT_EQ(Tree(container_), before);
  EXPECT_EQ(result.Merged, 0);
  EXPECT_EQ(result.Refused, 2);
}

TEST_F(LostFolderMerge, AReplacedFolderHandsOnItsChildrenAndItsTableEntry) {
  // docs#7 already holds "old#8" (with "deep#9" inside, both in the table)
  // when P#7 brings "old#8" again: the new one replaces it and takes over
  // its children and its entry, so P#8 and P#9 still find living folders.
  Add(u"P#7/old#8/");
  Add(u"R#5/docs#7/old#8/deep#9/f.txt", 1);
  Add(u"P#8/g.txt", 2);
  Add(u"P#9/h.txt", 3);
  TCustomDirectory* fresh = container_.Child(0)->AsDirectory()->Child(0)->AsDirectory();
  const TLostFolderMergeResult result = MergeLostFolders(container_, table_, rules_);
  EXPECT_EQ(result.Replaced, 1);
  EXPECT_EQ(result.Merged, 3);
  EXPECT_EQ(table_.Find(8), reinterpret_cast<intptr_t>(fresh));
  EXPECT_EQ(Tree(container_), (std::set<std::string>{"R#5/", "R#5/docs#7/", "R#5/docs#7/old#8/",
                                                     "R#5/docs#7/old#8/g.txt:2", "R#5/docs#7/old#8/deep#9/",
                                                     "R#5/docs#7/old#8/deep#9/f.txt:1",
                                                     "R#5/docs#7/old#8/deep#9/h.txt:3"}));
}

TEST_F(LostFolderMerge, FreedFoldersLeaveTheTable) {
  // A replaced file-system item that the moved one cannot take over (a file
  // replaced by a folder of the same name, as a custom rule may match) is
  // freed with its folders, and their entries leave the table.
  rules_.FindDuplicate = [](const TCustomDirectory& target, const TCustomItem& item) {
    return target.FindChildByName(item.Name, true, 0);
  };
  Add(u"R#5/docs#7/x#8/deep#9/f.txt", 1);
  Add(u"P#7/x#8", 5);
  Add(u"P#9/h.txt", 3);
  const TLostFolderMergeResult result = MergeLostFolders(container_, table_, rules_);
  EXPECT_EQ(result.Replaced, 1);
  EXPECT_EQ(table_.Find(8), 0);
  EXPECT_EQ(table_.Find(9), 0);
  EXPECT_EQ(Tree(container_), (std::set<std::string>{"R#5/", "R#5/docs#7/", "R#5/docs#7/x#8:5", "P#9/", "P#9/h.txt:3"}));
}

TEST_F(LostFolderMerge, StepCanStopTheMerge) {
  Folder(u"R#5/a#1/");
  Folder(u"R#5/b#2/");
  Add(u"P#1/x.txt", 1);
  Add(u"P#2/y.txt", 2);
  int steps = 0;
  const TLostFolderMergeResult result = MergeLostFolders(container_, table_, rules_, [&](int64_t done) {
    ++steps;
    return done < 2;  // R#5 and P#1, then stop
  });
  EXPECT_TRUE(result.Cancelled);
  EXPECT_EQ(steps, 2);
  EXPECT_TRUE(Tree(container_).contains("R#5/a#1/x.txt:1"));
  EXPECT_TRUE(Tree(container_).contains("P#2/y.txt:2"));
}

}  // namespace
