// Deep copies of folders and copies of files into other folders.
#include <gtest/gtest.h>

#include "engine/model/customdirectory.h"
#include "engine/model/customfile.h"
#include "modelfixture.h"
#include "tests/support/logcapture.h"

namespace {

using modeltest::ModelTest;
using testsupport::FakeDirectory;
using testsupport::FakeFile;

// A file class that does not provide a copy of its own class.
class UncopyableFile : public FakeFile {};

// Clones go from docs below Root into the searched folder of the same drive, so source and target
// are separate trees and can be compared after the call. The docs pointer owns nothing; it stays
// valid only as long as Root keeps that child.
class DirectoryClone : public ModelTest {
 protected:
  DirectoryClone() {
    Add(u"docs/a.txt", 10);
    Add(u"docs/sub/b.txt", 20);
    // The second argument asks for a folder; a file is looked up with false and its size.
    docs = Root().FindChildByName(u"docs", true, 0)->AsDirectory();
    docs->ModifiedDate = 0x5A21;
    docs->ChildrenRead = true;
  }
  TCustomDirectory& Searched() { return *drive->SearchedDir; }
  TCustomDirectory* docs = nullptr;
};

TEST_F(DirectoryClone, CopiesTheWholeTreeWithLocations) {
  // The first switch copies the children, the second writes locations into the copies.
  docs->CloneTo(&Searched(), true, true);
  ASSERT_EQ(Searched().ChildCount(), 1u);
  auto* copy = dynamic_cast<FakeDirectory*>(Searched().Child(0));
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, docs);
  EXPECT_EQ(copy->Parent, &Searched());
  EXPECT_EQ(copy->Drive, drive.get());
  EXPECT_EQ(copy->ModifiedDate, 0x5A21);
  EXPECT_TRUE(copy->ChildrenRead);
  EXPECT_NE(copy->Children.get(), docs->Children.get());
  struct Case {
    std::u16string path;
    std::u16string location;
  } cases[] = {{u"a.txt", u"Root/docs"}, {u"sub", u"Root/docs"}, {u"sub/b.txt", u"Root/docs/sub"}};
  // A location is the path of the folder that held the original, without the item's own name. The
  // copy of docs therefore says Root, and b.txt says Root/docs/sub.
  EXPECT_EQ(copy->GetLocation(), u"Root");
  // Each path must lead to a new object with its own location, not to the source's child.
  for (const auto& c : cases) {
    TCustomItem* item = modeltest::FindPath(*copy, c.path);
    ASSERT_TRUE(item) << Utf16ToUtf8(c.path);
    EXPECT_EQ(item->GetLocation(), c.location) << Utf16ToUtf8(c.path);
    EXPECT_EQ(item->Drive, drive.get());
    EXPECT_NE(item, modeltest::FindPath(*docs, c.path));
  }
  EXPECT_EQ(modeltest::FindPath(*copy, u"sub/b.txt")->AsFile()->Size, 20);
  // Parent links have to stay inside the copy. A link taken over from the source would lead back
  // into the old tree.
  EXPECT_EQ(modeltest::FindPath(*copy, u"sub/b.txt")->Parent, modeltest::FindPath(*copy, u"sub"));
  // The source is untouched.
  EXPECT_EQ(docs->ChildCount(), 2u);
  EXPECT_EQ(docs->GetLocation(), u"");
}

TEST_F(DirectoryClone, WithoutChildrenOrLocations) {
  docs->CloneTo(&Searched(), false, false);
  auto* copy = Searched().Child(0)->AsDirectory();
  // The copy gets an empty list rather than none, so a later walk finds nothing to read for it.
  ASSERT_TRUE(copy->Children);
  EXPECT_EQ(copy->ChildCount(), 0u);
  EXPECT_EQ(copy->GetLocation(), u"");
}

TEST_F(DirectoryClone, AnUnreadSourceGivesAnEmptyCopy) {
  // Freeing the children leaves both folders without a list. CloneTo creates the one missing in
  // the target and gives the copy an empty one.
  docs->FreeChildren();
  Searched().FreeChildren();
  docs->CloneTo(&Searched(), true, true);
  ASSERT_TRUE(Searched().Children);
  EXPECT_EQ(Searched().Child(0)->AsDirectory()->ChildCount(), 0u);
}

TEST_F(DirectoryClone, ATargetInsideTheSourceIsRefused) {
  testsupport::LogCapture log;
  auto* sub = docs->FindChildByName(u"sub", true, 0)->AsDirectory();
  // A copy placed inside its own source would become part of the tree being copied. The folder
  // itself, a folder below it and null are all refused before anything is added; the three calls
  // leave two log lines.
  docs->CloneTo(sub, true, true);
  docs->CloneTo(docs, true, true);
  docs->CloneTo(nullptr, true, true);
  EXPECT_EQ(sub->ChildCount(), 1u);
  EXPECT_EQ(docs->ChildCount(), 2u);
  EXPECT_EQ(log.Count("TCustomDirectory.CloneTo: error!"), 2);
}

TEST_F(DirectoryClone, StopsAtTheDepthLimitAndKeepsWhatWasCopied) {
  testsupport::LogCapture log;
  TCustomDirectory* chainTop = Add(u"chain/")->AsDirectory();
  // The chain is deeper than the limit of 256, so the cut falls inside it.
  modeltest::MakeChain(*chainTop, 300);
  chainTop->CloneTo(&Searched(), true, false);
  // Reaching the limit does not undo the clone: the upper levels stay in the target, and the error
  // is logged once, not for each level left out.
  ASSERT_EQ(Searched().ChildCount(), 1u);
  // The copy of chain is depth 0; copies exist down to depth 256.
  EXPECT_EQ(modeltest::ChainDepth(*Searched().Child(0)->AsDirectory()), kMaxDirDepth);
  EXPECT_EQ(log.Count("TCustomDirectory.clone: error! reclevel > maxdirdepth (invalid directory tree)"), 1);
}

TEST_F(DirectoryClone, ChildrenOfClassesThatCannotBeCopiedAreSkipped) {
  auto odd = std::make_unique<UncopyableFile>();
  odd->Name = u"odd.bin";
  docs->AddChild(std::move(odd));
  docs->CloneTo(&Searched(), true, false);
  // The child without a copy is left out, while its siblings are still copied.
  EXPECT_EQ(Names(*Searched().Child(0)->AsDirectory()), (std::vector<std::u16string>{u"a.txt", u"sub"}));
}

TEST_F(DirectoryClone, AddFileCopyToDirectory) {
  const auto* file = docs->FindChildByName(u"a.txt", false, 10)->AsFile();
  // The result points to the entry now held by the target folder, so the caller must not delete
  // it.
  TCustomItem* copy = AddFileCopyToDirectory(file, &Searched(), true);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->Parent, &Searched());
  EXPECT_EQ(copy->GetLocation(), u"Root/docs");
  EXPECT_EQ(copy->AsFile()->Size, 10);

  UncopyableFile odd;
  // A file that gives no copy and a null file both return null and add nothing, so the target
  // still has the one child from above.
  EXPECT_EQ(AddFileCopyToDirectory(&odd, &Searched(), true), nullptr);
  EXPECT_EQ(AddFileCopyToDirectory(nullptr, &Searched(), true), nullptr);
  EXPECT_EQ(Searched().ChildCount(), 1u);
}

}  // namespace
