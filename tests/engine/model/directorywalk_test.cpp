// Walking folders whose children are read lazily, and filling the folder
// tree from them.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/model/customdirectory.h"
#include "modelfixture.h"
#include "tests/support/fakemsgbox.h"
#include "tests/support/logcapture.h"

namespace {

using modeltest::ModelTest;
using testsupport::FakeDirectory;
using testsupport::FakeEntry;
using testsupport::FakeFileEntry;
using testsupport::FakeFolderEntry;

// Root as the medium holds it:
//   a.txt, docs/{b.txt, old.txt (deleted), sub/{c.txt}}, gone (deleted)/{d.txt}
std::vector<FakeEntry> Medium() {
  // Only old.txt and the folder gone carry the deleted flag. d.txt does not, although its folder
  // does, so the walks can show that the flag is judged for each item by itself.
  return {FakeFileEntry(u"a.txt", 1),
          FakeFolderEntry(u"docs", {FakeFileEntry(u"b.txt", 2), FakeFileEntry(u"old.txt", 3, ifDeleted),
                                    FakeFolderEntry(u"sub", {FakeFileEntry(u"c.txt", 4)})}),
          FakeFolderEntry(u"gone", {FakeFileEntry(u"d.txt", 5)}, ifDeleted)};
}

class DirectoryWalk : public ModelTest {
 protected:
  DirectoryWalk() {
    root = static_cast<FakeDirectory*>(drive->RootDir.get());
    root->Medium = Medium();
    // Drops the list made before the medium was set, so the next walk has to read the entries from
    // Medium.
    root->FreeChildren();
  }
  // Walks Root and returns the names visited.
  std::vector<std::u16string> Walk(bool* result = nullptr, const std::u16string& stopAt = u"") {
    std::vector<std::u16string> seen;
    // The name is recorded before the callback decides, so the item that stops the walk is still
    // part of the result.
    bool r = root->ForEachChild(
        [&](TCustomItem* item, void*) {
          seen.push_back(item->GetName());
          return item->GetName() != stopAt;
        },
        nullptr);
    if (result) *result = r;
    return seen;
  }
  FakeDirectory* root = nullptr;
};

TEST_F(DirectoryWalk, VisitsWhatTheSwitchesAdmit) {
  struct Case {
    bool includeDeleted, onlyDeleted, recursive;
    std::vector<std::u16string> seen;
  } cases[] = {
      {false, false, false, {u"a.txt", u"docs"}},
      {false, false, true, {u"a.txt", u"docs", u"b.txt", u"sub", u"c.txt"}},
      {true, false, true, {u"a.txt", u"docs", u"gone", u"b.txt", u"old.txt", u"sub", u"c.txt", u"d.txt"}},
      {true, true, true, {u"docs", u"gone", u"old.txt", u"sub"}},
      {false, true, true, {u"a.txt", u"docs", u"b.txt", u"sub", u"c.txt"}},
  };
  // A folder's whole list is visited before any of its subfolders is entered: a.txt, docs, then
  // b.txt, sub, then c.txt. With both deleted switches on, files must be deleted, but docs and sub
  // are still visited, which is how old.txt is reached. Only-deleted without include-deleted has
  // no effect, so the last row equals the second.
  for (const auto& c : cases) {
    DirReadIncludeDeleted = c.includeDeleted;
    DirReadOnlyDeleted = c.onlyDeleted;
    ForEachRecursive = c.recursive;
    form.pumps = 0;
    bool result = false;
    EXPECT_EQ(Walk(&result), c.seen);
    EXPECT_TRUE(result);
    // The form gets its messages pumped once for each visited item.
    EXPECT_EQ(form.pumps, static_cast<int>(c.seen.size()));
    EXPECT_FALSE(root->Children) << "children read for the walk are freed again";
  }
}

TEST_F(DirectoryWalk, FalseStopsTheWalk) {
  ForEachRecursive = true;
  bool result = true;
  // The false from b.txt ends the walk through all levels, so sub is not visited although it is in
  // the same folder.
  EXPECT_EQ(Walk(&result, u"b.txt"), (std::vector<std::u16string>{u"a.txt", u"docs", u"b.txt"}));
  EXPECT_FALSE(result);
  // The children read for the walk are freed on an early stop too.
  EXPECT_FALSE(root->Children);
}

TEST_F(DirectoryWalk, ChildrenReadBeforeTheWalkStay) {
  // Reading first makes the list the folder's own rather than the walk's. The walk must neither
  // read again nor free it, since pointers such as first would then be dangling.
  root->ReadChildren();
  TCustomItem* first = root->Child(0);
  Walk();
  ASSERT_TRUE(root->Children);
  EXPECT_EQ(root->Child(0), first);
  EXPECT_EQ(root->Reads, 1);
}

TEST_F(DirectoryWalk, AFolderThatCannotBeReadHasNoChildren) {
  testsupport::LogCapture log;
  root->ThrowOnRead = true;
  bool result = false;
  EXPECT_TRUE(Walk(&result).empty());
  // The read error is caught and logged, so the walk counts as completed with nothing visited
  // rather than as stopped.
  EXPECT_TRUE(result);
  EXPECT_FALSE(root->Children);
  EXPECT_EQ(log.Count("TCustomDirectory.ReadChildren: EXCEPTION occured unreadable folder"), 1);
}

TEST_F(DirectoryWalk, ChildrenAddedDuringTheWalkAreNotVisited) {
  root->ReadChildren();
  int calls = 0;
  root->ForEachChild(
      [&](TCustomItem*, void*) {
        ++calls;
        root->AddChild(std::make_unique<testsupport::FakeFile>());
        return true;
      },
      nullptr);
  // The medium gives two children here, a.txt and docs, as gone is deleted. Each call adds
  // another, so a walk that took in the new ones would not end; it keeps to the two it began with
  // and leaves four.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(root->ChildCount(), 4u);
}

TEST_F(DirectoryWalk, StopsBelowTheDepthLimit) {
  testsupport::LogCapture log;
  // An empty list of its own keeps the folder from reading the medium, so the chain is all it
  // holds.
  root->Children = std::make_unique<TItemList>();
  modeltest::MakeChain(*root, 300);
  ForEachRecursive = true;
  int calls = 0;
  EXPECT_TRUE(root->ForEachChild([&](TCustomItem*, void*) { return ++calls > 0; }, nullptr));
  // Root is level 0 and each level has one child. Levels 0 to 256 are walked, which makes 257
  // calls. The limit cuts the walk off, yet the result stays true because no callback returned
  // false.
  EXPECT_EQ(calls, kMaxDirDepth + 1);
  EXPECT_EQ(log.Count("FakeDirectory.ForEachChild: error! reclevel > maxdirdepth"), 1);
}

TEST_F(DirectoryWalk, DataReachesTheCallback) {
  int marker = 0;
  root->ForEachChild([&](TCustomItem*, void* data) { return data == &marker; }, &marker);
  EXPECT_EQ(root->Reads, 1);
}

class FolderTree : public DirectoryWalk {
 protected:
  // Makes a node without a parent whose data is the folder. AddChildrenToTree needs this link: a
  // node without data is left alone.
  testsupport::FakeTreeNode* TopNode(TCustomDirectory* folder) {
    auto* node = static_cast<testsupport::FakeTreeNode*>(form.leftTree.AddNode(nullptr));
    node->SetData(folder);
    return node;
  }
  // Collects the direct children only, so each level of the tree is checked with its own call.
  static std::vector<std::u16string> Captions(const testsupport::FakeTreeNode& node) {
    std::vector<std::u16string> captions;
    for (const auto& child : node.children) captions.push_back(child->Cell(0));
    return captions;
  }
};

TEST_F(FolderTree, AddsSubfoldersOneLevelAhead) {
  auto* node = TopNode(root);
  // Adds the folders of root and, as the last argument is true, also those one level further down.
  // Files and the deleted folder gone get no node.
  root->AddChildrenToTree(form, node, true);
  EXPECT_EQ(Captions(*node), std::vector<std::u16string>{u"docs"});
  ASSERT_EQ(node->children.size(), 1u);
  const auto& docs = *node->children[0];
  EXPECT_EQ(Captions(docs), std::vector<std::u16string>{u"sub"});
  EXPECT_EQ(docs.ImageIndex(), 3);
  EXPECT_TRUE(root->ChildrenRead);
  // docs already shows its subfolder but is not marked as read, so a later call for docs still
  // does its work.
  EXPECT_FALSE(docs.Data()->AsDirectory()->ChildrenRead);
  // These switches are shared state and keep their values after the call, so a later walk has to
  // set its own.
  EXPECT_TRUE(DirReadOnlyDeleted);
  EXPECT_FALSE(ForEachRecursive);

  // A second call does nothing: the folder counts as read.
  root->AddChildrenToTree(form, node, true);
  EXPECT_EQ(node->children.size(), 1u);
}

TEST_F(FolderTree, BelowTheDeletedNodeDeletedFoldersAreRead) {
  auto* deleted = static_cast<FakeDirectory*>(drive->DeletedDir.get());
  deleted->Medium = Medium();
  deleted->FreeChildren();
  auto* node = TopNode(deleted);
  // This link makes the fill include deleted folders: gone appears beside docs and gets icon 4
  // instead of 3.
  form.NodeDeleted = node;
  deleted->AddChildrenToTree(form, node, false);
  EXPECT_EQ(Captions(*node), (std::vector<std::u16string>{u"docs", u"gone"}));
  EXPECT_EQ(node->children[1]->ImageIndex(), 4);
  EXPECT_TRUE(DirReadIncludeDeleted);
  EXPECT_FALSE(deleted->ChildrenRead) << "only a recursive fill marks the folder read";
}

TEST_F(FolderTree, ExistingNodesGetTheirSubfoldersWhenRecursive) {
  // The node created below points to a child of root. Reading the children beforehand keeps that
  // child alive, because a walk does not free a list it found in place.
  root->ReadChildren();
  auto* node = TopNode(root);
  auto* docsNode = form.leftTree.AddNode(node);
  docsNode->SetData(root->FindChildByName(u"docs", true, 0));
  // docs already has a node, so no second one is added, and without recursion that node stays
  // empty. The recursive call then puts sub below it.
  root->AddChildrenToTree(form, node, false);
  EXPECT_EQ(docsNode->ChildCount(), 0);
  EXPECT_FALSE(root->ChildrenRead);
  root->AddChildrenToTree(form, node, true);
  EXPECT_EQ(node->ChildCount(), 1);
  EXPECT_EQ(docsNode->ChildCount(), 1);
  EXPECT_TRUE(root->ChildrenRead);
}

TEST_F(FolderTree, AFolderReadInPartIsToldWithWhatItHolds) {
  testsupport::RecordingMessageBox boxes;
  root->ReadInPart = true;
  auto* node = TopNode(root);
  root->AddChildrenToTree(form, node, true);
  EXPECT_EQ(Captions(*node), std::vector<std::u16string>{u"docs"});
  // What could be read still goes into the tree; the user gets a single message about the rest.
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_NE(boxes.boxes[0].text.find("These folders could not be read: "), std::string::npos) << boxes.boxes[0].text;
  EXPECT_FALSE(root->ChildrenReadWhole());
  // Read again whole, the folder is told no more.
  root->FreeChildren();
  // A folder marked as read is skipped, so without clearing the mark the second fill would do
  // nothing.
  root->ChildrenRead = false;
  root->ReadInPart = false;
  // The old nodes still point to folders that FreeChildren has destroyed, so they must go before
  // the tree is filled again.
  node->children.clear();
  root->AddChildrenToTree(form, node, true);
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(root->ChildrenReadWhole());
}

TEST_F(FolderTree, NodeWithoutItemIsLeftAlone) {
  auto* node = form.leftTree.AddNode(nullptr);
  root->AddChildrenToTree(form, node, true);
  // The check comes before any reading, so the medium is not touched.
  EXPECT_EQ(root->Reads, 0);
  EXPECT_FALSE(root->ChildrenRead);
}

// Fails only for nodes with a parent. The test can still create its top node, and the exception
// then comes from the first subfolder added to it.
class ThrowingTree : public testsupport::FakeTree {
 public:
  ITreeNode* AddNode(ITreeNode* parent) override {
    if (parent) throw std::runtime_error("tree full");
    return FakeTree::AddNode(parent);
  }
};

TEST_F(FolderTree, AnExceptionLeavesTheFolderUnread) {
  testsupport::LogCapture log;
  ThrowingTree tree;
  form.TreeLeft = &tree;
  auto* node = tree.AddNode(nullptr);
  node->SetData(root);
  root->ChildrenRead = false;
  root->AddChildrenToTree(form, node, true);
  // Left unmarked, the folder can be filled by a later call; marked as read, it would be skipped
  // from then on.
  EXPECT_FALSE(root->ChildrenRead);
  EXPECT_EQ(log.Count("TCustomDirectory.AddChildrenToTree: EXCEPTION occured tree full"), 1);
}

}  // namespace
