// The find dialog's walk over a drive's found items: which folders it visits
// with which reading switches, what it copies into the Searched folder, how
// the cancel flag stops it, and that the reading switches are as before when
// it ends, however it ends.
#include "engine/model/findsearch.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/model/modelswitches.h"
#include "tests/support/fakefs.h"

namespace {

using namespace testsupport;

class RecordingProgress : public TFindProgress {
 public:
  void ShowScanning(const std::u16string& path) override {
    if (throwOnScan) throw std::runtime_error("display gone");
    paths.push_back(path);
  }
  void AddHit(const std::u16string& name) override {
    hits.push_back(name);
    if (cancelAtHit && static_cast<int>(hits.size()) >= cancelAtHit) cancelled = true;
  }
  void ProcessMessages() override { ++pumps; }
  bool Cancelled() const override { return cancelled; }

  std::vector<std::u16string> paths;
  std::vector<std::u16string> hits;
  int pumps = 0;
  int cancelAtHit = 0;
  bool cancelled = false;
  bool throwOnScan = false;
};

// The three reading switches.
struct Switches {
  bool includeDeleted, onlyDeleted, recursive;
  bool operator==(const Switches&) const = default;
};
Switches Current() { return {DirReadIncludeDeleted, DirReadOnlyDeleted, ForEachRecursive}; }
void Set(Switches s) {
  DirReadIncludeDeleted = s.includeDeleted;
  DirReadOnlyDeleted = s.onlyDeleted;
  ForEachRecursive = s.recursive;
}

// A folder whose children are read from the fake medium when a walk enters it.
void AddUnreadFolder(TCustomDirectory& parent, const std::u16string& name, std::vector<FakeEntry> medium,
                     uint32_t flags = 0) {
  auto folder = std::make_unique<FakeDirectory>();
  folder->Name = name;
  folder->Drive = parent.Drive;
  folder->Flags = flags;
  folder->Medium = std::move(medium);
  parent.AddChild(std::move(folder));
}

std::vector<std::u16string> Names(const TCustomDirectory& folder) {
  std::vector<std::u16string> names;
  for (size_t i = 0; i < folder.ChildCount(); ++i) names.push_back(folder.Child(i)->GetName());
  return names;
}

class FindSearchTest : public ::testing::Test {
 protected:
  FindSearchTest() : saved_(Current()) {
    drive = MakeFakeDrive(u"C");
    AddFakePath(*drive->RootDir, u"notes.txt", 10);
    AddFakePath(*drive->RootDir, u"report.doc", 20);
    AddFakePath(*drive->RootDir, u"docs/note2.txt", 30);
    // Read during the Root walk, where deleted entries are left out.
    AddUnreadFolder(*drive->RootDir, u"unread",
                    {FakeFileEntry(u"note3.txt", 1), FakeFileEntry(u"deletednote.txt", 1, ifDeleted)});
    AddFakePath(*drive->DeletedDir, u"old.txt", 5, ifDeleted);
    AddFakePath(*drive->DeletedDir, u"notefolder/", 0, ifDeleted);
    AddFakePath(*drive->DeletedDir, u"notefolder/inner.doc", 5, ifDeleted);
    AddFakePath(*drive->DeletedDir, u"livenotes/", 0, 0);
    // Read during the Deleted walk: only deleted files come in.
    AddUnreadFolder(*drive->DeletedDir, u"mixed",
                    {FakeFileEntry(u"livenote.txt", 1), FakeFileEntry(u"gonenote.txt", 1, ifDeleted)});
    AddFakePath(*drive->LostDir, u"lostnote.txt", 7);
    AddFakePath(*drive->OtherLostDir, u"TXT/othernote.txt", 8);
    // Left over from an earlier search.
    AddFakePath(*drive->SearchedDir, u"stale.txt", 1);
  }
  ~FindSearchTest() override { Set(saved_); }

  // Runs a search for the mask over the chosen folders.
  void Search(const std::u16string& mask, TFindFolders folders = {}) {
    TFindCriteria criteria;
    criteria.mask = mask;
    const TFindFilter filter(criteria);
    TFindSearch(filter, progress).Run(*drive, folders);
  }

  std::unique_ptr<FakeDrive> drive;
  RecordingProgress progress;

 private:
  Switches saved_;
};

TEST_F(FindSearchTest, CopiesTheHitsOfEveryChosenFolderIntoSearched) {
  Set({false, false, false});
  Search(u"*note*");
  EXPECT_EQ(progress.hits, (std::vector<std::u16string>{u"notefolder", u"gonenote.txt", u"lostnote.txt",
                                                        u"othernote.txt", u"notes.txt", u"note2.txt", u"note3.txt"}));
  // The Searched folder was emptied first; a hit folder is copied with its
  // files, and every copy records where it was found.
  EXPECT_EQ(Names(*drive->SearchedDir), progress.hits);
  TCustomDirectory* folderCopy = drive->SearchedDir->Child(0)->AsDirectory();
  ASSERT_NE(folderCopy, nullptr);
  EXPECT_EQ(Names(*folderCopy), std::vector<std::u16string>{u"inner.doc"});
  EXPECT_EQ(drive->SearchedDir->Child(5)->GetLocation(), drive->RootDir->GetName() + u"/docs");
  EXPECT_FALSE(drive->SearchedDir->ChildrenRead);
  // Folders read for the walk are unread again.
  EXPECT_EQ(drive->RootDir->Child(3)->AsDirectory()->Children, nullptr);
  EXPECT_EQ(Current(), (Switches{false, false, false}));
}

TEST_F(FindSearchTest, VisitsOnlyTheChosenFolders) {
  Search(u"*note*", {.deleted = false, .root = true, .lost = false});
  EXPECT_EQ(progress.hits, (std::vector<std::u16string>{u"notes.txt", u"note2.txt", u"note3.txt"}));
  progress.hits.clear();
  Search(u"*note*", {.deleted = true, .root = false, .lost = false});
  EXPECT_EQ(progress.hits, (std::vector<std::u16string>{u"notefolder", u"gonenote.txt"}));
  EXPECT_EQ(Names(*drive->SearchedDir), progress.hits);
}

TEST_F(FindSearchTest, AnEmptyDriveFindsNothing) {
  auto empty = MakeFakeDrive(u"E");
  empty->LostDir.reset();
  TFindCriteria criteria;
  const TFindFilter filter(criteria);
  TFindSearch(filter, progress).Run(*empty, {});
  EXPECT_TRUE(progress.hits.empty());
  EXPECT_TRUE(progress.paths.empty());
}

TEST_F(FindSearchTest, CancelStopsTheWalkAndRestoresTheSwitches) {
  Set({true, false, false});
  progress.cancelAtHit = 2;
  Search(u"*");
  EXPECT_EQ(progress.hits.size(), 2u);
  EXPECT_EQ(drive->SearchedDir->ChildCount(), 2u);
  EXPECT_EQ(Current(), (Switches{true, false, false}));
}

TEST_F(FindSearchTest, AnExceptionLeavesTheSwitchesAsBefore) {
  Set({false, true, false});
  progress.throwOnScan = true;
  EXPECT_THROW(Search(u"*"), std::runtime_error);
  EXPECT_EQ(Current(), (Switches{false, true, false}));
}

TEST_F(FindSearchTest, TypeFilterCopiesFilesOnlyButDescendsIntoFolders) {
  TFindCriteria criteria;
  criteria.optionsOpen = true;
  criteria.typeFilter = true;
  criteria.extensions = {u".TXT"};
  const TFindFilter filter(criteria);
  TFindSearch(filter, progress).Run(*drive, {.deleted = false, .root = true, .lost = false});
  EXPECT_EQ(progress.hits, (std::vector<std::u16string>{u"notes.txt", u"note2.txt", u"note3.txt"}));
}

}  // namespace
