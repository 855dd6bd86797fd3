// The wipe engine over a fake drive tree whose "Root" stands for a folder of
// real files: which rows are wiped and which refused, links and hostile
// names, open and write failures, cancelling, and a wipe on a loop-mounted
// FAT image that must leave none of the old bytes in the image.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/statusdlg.h"
#include "core/wipereport.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/devices/localdevice.h"
#include "engine/model/wipeenvironment.h"
#include "modelfixture.h"
#include "tests/support/casename.h"
#include "tests/support/testsupport.h"

namespace {

using testsupport::FakeFile;

// Lines are kept as UTF-8 so tests can compare them with plain literals. A whole-line match needs
// the exact text, while a prefix match serves messages whose tail, such as a failed write's
// position, is not fixed by the test.
class RecordingReport : public IWipeReport {
 public:
  void AddLine(const std::u16string& line) override { lines.push_back(Utf16ToUtf8(line)); }
  void Clear() override { lines.clear(); }
  void SetReportFileName(const std::u16string&) override {}
  void Execute() override {}
  bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  bool HasPrefix(const std::string& prefix) const {
    // rfind with start 0 can match only at the front of the line, so this is a starts-with test
    // that does not search the rest.
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
  // An empty report gives an empty string, because back() on an empty vector is undefined.
  std::string Last() const { return lines.empty() ? std::string() : lines.back(); }
  std::vector<std::string> lines;
};

// A file whose volume inode the test fixes (as NTFS files know theirs).
class IdentifiedFile : public FakeFile {
 public:
  int64_t VolumeFileId() const override { return Id; }
  int64_t Id = -1;
};

// lstat looks at the name itself, so a symbolic link counts as present whatever its target is. Any
// lstat failure reads as absent, not just a missing name.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Fixture for a wipe against a real folder. It takes over three pieces of global state, the report
// pointer, the environment hooks and the cancel flag, and gives them back in the destructor so
// that one test cannot affect the next.
class WipeTest : public modeltest::ModelTest {
 protected:
  WipeTest() {
    // The global points into this fixture, so the destructor has to clear it before the report
    // member is destroyed.
    WipeReport = &report;
    volumeRoot = dir.File("vol");
    ::mkdir(volumeRoot.c_str(), 0755);
    // The hook reads volumeRoot each time it is called, so a test may still change the path after
    // construction. It captures this, so it must not stay installed once the fixture is gone.
    WipeEnvironment().VolumeRoot = [this](const TCustomDrive&) { return volumeRoot; };
    StatusDialog.Cancel = false;
  }
  ~WipeTest() override {
    WipeReport = nullptr;
    ResetWipeEnvironment();
    StatusDialog.Cancel = false;
  }

  std::string OnVolume(const std::string& path) const { return volumeRoot + "/" + path; }
  // A real file on the volume and its item below "Root" (path "a/b.txt").
  TCustomItem* AddLive(const std::string& path, const std::string& content) {
    // The part before the last slash is the folder: "docs/sub/b.txt" needs "docs/sub", while
    // "big.bin" has no slash and goes straight into the volume folder.
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) MakeFolders(path.substr(0, slash));
    testsupport::WriteFileText(OnVolume(path), content);
    // The listed size is the real length of the content, because the wipe refuses a file whose
    // size differs from its row.
    return Add(Utf8ToUtf16(path), static_cast<int64_t>(content.size()));
  }
  void MakeFolders(const std::string& path) {
    // Creates one level per turn, parents first: "docs/sub" makes "docs" when the slash at 4 is
    // found, then the full path when find returns npos, which also ends the loop. The result of
    // mkdir is ignored, so a folder left by an earlier call is no obstacle.
    for (size_t at = 0; at != std::string::npos;) {
      at = path.find('/', at + 1);
      ::mkdir(OnVolume(path.substr(0, at)).c_str(), 0755);
    }
  }
  // Puts the items into the tree as selected rows without a parent row, in the order given. A
  // folder's children get no rows of their own, so the wipe has to reach them through the item.
  void Select(std::initializer_list<TCustomItem*> items) {
    for (TCustomItem* item : items) {
      auto* row = static_cast<testsupport::FakeTreeNode*>(form.rightTree.AddNode(nullptr));
      row->SetData(item);
      row->selected = true;
    }
  }
  void RunWipe() { drive->WipeTreeItems(form.rightTree); }

  testsupport::TempDir dir;
  std::string volumeRoot;
  RecordingReport report;
};

// The sizes are 3145728 and 1048576 bytes, 4194304 together. The cancel test below stops at
// position 2097152, so the larger file takes more than one such piece and the smaller one fits
// within it.
TEST_F(WipeTest, TwoFilesAreOverwrittenInPiecesAndDeleted) {
  TCustomItem* big = AddLive("big.bin", std::string(3 << 20, 'x'));
  TCustomItem* small = AddLive("small.bin", std::string(1 << 20, 'y'));
  // Second names of the files outside the volume folder keep their data
  // reachable after the wipe has deleted them.
  ASSERT_EQ(::link(OnVolume("big.bin").c_str(), dir.File("big.keep").c_str()), 0);
  ASSERT_EQ(::link(OnVolume("small.bin").c_str(), dir.File("small.keep").c_str()), 0);
  Select({big, small});
  RunWipe();
  EXPECT_TRUE(report.Has("Total data size: 4194304 bytes"));
  EXPECT_TRUE(report.Has("File wiped: " + OnVolume("big.bin") + ", 3145728 bytes"));
  // No folder is selected here, yet the summary counts one. With folders selected, the image test
  // expects 2 for DIR and DIR/SUB, and the file in the root adds no third.
  EXPECT_TRUE(report.Has("2 file(s) in 1 folder(s) wiped"));
  EXPECT_EQ(report.Last(), "Wipe successfully finished");
  EXPECT_FALSE(Exists(OnVolume("big.bin")));
  EXPECT_FALSE(Exists(OnVolume("small.bin")));
  // A hard link shares the file's data, so this shows what was written in place: the same length,
  // each byte 0xAA. Had the wipe written to a new file, the old 'x' bytes would still be here.
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("big.keep")), std::vector<uint8_t>(3 << 20, 0xAA));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("small.keep")), std::vector<uint8_t>(1 << 20, 0xAA));
  EXPECT_EQ(Root().ChildCount(), 0u);
  EXPECT_EQ(drive->WipeBuffer, nullptr);
}

// Selecting only "docs" must take the nested folder with it. "docs/sub" has to go before "docs",
// since a folder can be removed only when it is empty.
TEST_F(WipeTest, FolderWithSubfolderIsRemoved) {
  AddLive("docs/a.txt", "alpha");
  AddLive("docs/sub/b.txt", "beta");
  Select({modeltest::FindPath(Root(), u"docs")});
  RunWipe();
  EXPECT_FALSE(Exists(OnVolume("docs")));
  EXPECT_TRUE(report.Has("Folder " + OnVolume("docs/sub") + " has been wiped"));
  EXPECT_TRUE(report.Has("Folder " + OnVolume("docs") + " has been wiped"));
  EXPECT_TRUE(report.Has("2 file(s) in 2 folder(s) wiped"));
  EXPECT_EQ(report.Last(), "Wipe successfully finished");
  EXPECT_EQ(Root().ChildCount(), 0u);
}

// Which rows a wipe may touch. The real file of every case lies at
// "victim.txt" on the volume; the case decides what the row shows.
struct SelectionCase {
  const char* name;
  // Builds the item to select. It takes the base fixture because WipeSelectionTest is declared
  // only after this struct; the table's lambdas cast down, which is valid because only that
  // fixture runs them.
  std::function<TCustomItem*(WipeTest&)> setup;
  bool wiped;
  const char* refusal;  // a report line that starts so, for refused cases
};

// The helpers are public because the table's lambdas stand outside the class and cannot reach the
// protected members of WipeTest.
class WipeSelectionTest : public WipeTest, public ::testing::WithParamInterface<SelectionCase> {
 public:
  testsupport::FakeDrive& Drive() { return *drive; }
  // The real file is "victim.txt" whatever path the row gets, and the row lists 6 bytes, the
  // length of "secret". A refusal therefore comes from the row's flags, its place in the tree or
  // the drive, not from a size mismatch. A null top means the normal root.
  TCustomItem* Victim(std::u16string_view path, uint32_t flags = 0, TCustomDirectory* top = nullptr) {
    testsupport::WriteFileText(OnVolume("victim.txt"), "secret");
    return testsupport::AddFakePath(top ? *top : Root(), path, 6, flags);
  }
};

TEST_P(WipeSelectionTest, WipesOnlyLiveFilesOfAMountedVolume) {
  Select({GetParam().setup(*this)});
  RunWipe();
  // One check covers both directions: a wiped case must have lost the file, a refused one must
  // still have it.
  EXPECT_EQ(Exists(OnVolume("victim.txt")), !GetParam().wiped);
  if (GetParam().wiped) {
    EXPECT_EQ(report.Last(), "Wipe successfully finished");
  } else {
    EXPECT_TRUE(report.HasPrefix(GetParam().refusal)) << GetParam().refusal;
    EXPECT_EQ(report.Last(), "Wipe finished: nothing was wiped");
    EXPECT_FALSE(report.HasPrefix("File wiped"));
  }
}

const SelectionCase kSelectionCases[] = {
    {"live file", [](WipeTest& t) { return static_cast<WipeSelectionTest&>(t).Victim(u"victim.txt"); }, true, ""},
    {"deleted file",
     [](WipeTest& t) { return static_cast<WipeSelectionTest&>(t).Victim(u"victim.txt", ifDeleted); }, false,
     "Cannot wipe deleted or lost file: victim.txt"},
    {"lost file", [](WipeTest& t) { return static_cast<WipeSelectionTest&>(t).Victim(u"victim.txt", ifLost); },
     false, "Cannot wipe deleted or lost file: victim.txt"},
    {"file in a deleted folder",
     [](WipeTest& t) {
       auto& s = static_cast<WipeSelectionTest&>(t);
       TCustomItem* file = s.Victim(u"gone/victim.txt");
       // Only the parent carries the flag and the file's own flags are 0, so the refusal depends
       // on looking at the folders above the item.
       file->Parent->Flags = ifDeleted;
       return file;
     },
     false, "Cannot wipe deleted or lost file: victim.txt"},
    {"Searched copy",
     [](WipeTest& t) {
       auto& s = static_cast<WipeSelectionTest&>(t);
       // The item has no flag of its own; lying below the searched folder is enough to have it
       // refused.
       return s.Victim(u"victim.txt", 0, s.Drive().SearchedDir.get());
     },
     false, "Cannot wipe deleted or lost file: victim.txt"},
    {"Deleted top folder",
     [](WipeTest& t) {
       auto& s = static_cast<WipeSelectionTest&>(t);
       return s.Victim(u"victim.txt", 0, s.Drive().DeletedDir.get());
     },
     false, "Cannot wipe deleted or lost file: victim.txt"},
    {"session drive",
     [](WipeTest& t) {
       auto& s = static_cast<WipeSelectionTest&>(t);
       // The drive's flag rules out the whole selection, so the expected line names the drive and
       // not the file, although the file itself is live.
       s.Drive().Flags |= dfFromSession;
       return s.Victim(u"victim.txt");
     },
     false,
     "Files/ folders of drive fake cannot be wiped: it is a lost, rebuilt or loaded drive, or it is not properly mounted."},
    {"lost drive",
     [](WipeTest& t) {
       auto& s = static_cast<WipeSelectionTest&>(t);
       s.Drive().Flags |= dfFoundByBootSector;
       return s.Victim(u"victim.txt");
     },
     false,
     "Files/ folders of drive fake cannot be wiped: it is a lost, rebuilt or loaded drive, or it is not properly mounted."},
};

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique, so
// the case names, which contain spaces, are converted and must stay distinct afterwards.
INSTANTIATE_TEST_SUITE_P(Rows, WipeSelectionTest, ::testing::ValuesIn(kSelectionCases),
                         [](const auto& info) { return testsupport::CaseName(info.param.name); });

// Three files of 5 bytes each test the identity check: one row with a wrong size, one with the
// right size but another file's inode, and one where both agree.
TEST_F(WipeTest, ListedSizeOrInodeThatDoesNotMatchIsRefused) {
  testsupport::WriteFileText(OnVolume("a.txt"), "12345");
  testsupport::WriteFileText(OnVolume("b.txt"), "12345");
  testsupport::WriteFileText(OnVolume("c.txt"), "12345");
  struct stat st;
  ASSERT_EQ(::stat(OnVolume("c.txt").c_str(), &st), 0);
  TCustomItem* wrongSize = Add(u"a.txt", 9);
  // Adds the row by hand because it needs a file type with an inode the test can set. The raw
  // pointer is taken before the move, since the unique_ptr is null afterwards.
  auto make = [this](const char16_t* name, int64_t id) {
    auto file = std::make_unique<IdentifiedFile>();
    file->Name = name;
    file->Drive = drive.get();
    file->SetSize(5);
    file->Id = id;
    TCustomItem* added = file.get();
    Root().AddChild(std::move(file));
    return added;
  };
  // This row has the inode of c.txt. Both files hold 5 bytes, so the inode alone gives the
  // mismatch away.
  TCustomItem* wrongInode = make(u"b.txt", static_cast<int64_t>(st.st_ino));
  TCustomItem* rightInode = make(u"c.txt", static_cast<int64_t>(st.st_ino));
  Select({wrongSize, wrongInode, rightInode});
  RunWipe();
  EXPECT_TRUE(Exists(OnVolume("a.txt")));
  EXPECT_TRUE(Exists(OnVolume("b.txt")));
  EXPECT_FALSE(Exists(OnVolume("c.txt")));
  EXPECT_TRUE(report.Has("Error: " + OnVolume("a.txt") + " is not the listed item; it is left alone."));
  EXPECT_TRUE(report.Has("1 file(s) in 1 folder(s) wiped"));
  // A refused mismatch counts as an error of the run even though c.txt was wiped.
  EXPECT_EQ(report.Last(), "Wipe finished with write errors");
}

// The listed size is 6 in each row and both target files hold the 6 bytes "keepme", so a size
// check alone would let the wipe through. What keeps the outside files intact is that neither
// links nor ".." are followed.
TEST_F(WipeTest, LinksAndHostileNamesAreNotFollowed) {
  testsupport::WriteFileText(dir.File("outside.txt"), "keepme");
  ASSERT_EQ(::symlink(dir.File("outside.txt").c_str(), OnVolume("link.txt").c_str()), 0);
  ::mkdir(dir.File("elsewhere").c_str(), 0755);
  testsupport::WriteFileText(dir.File("elsewhere/inner.txt"), "keepme");
  ASSERT_EQ(::symlink(dir.File("elsewhere").c_str(), OnVolume("linkdir").c_str()), 0);
  TCustomItem* link = Add(u"link.txt", 6);
  TCustomItem* throughLink = Add(u"linkdir/inner.txt", 6);
  TCustomItem* linkFolder = modeltest::FindPath(Root(), u"linkdir");
  TCustomItem* up = Add(u"../outside.txt", 6);
  TCustomItem* slashed = Add(u"x", 6);
  // Renamed after it was added, because a path given to Add is taken as folders and a file. This
  // way the slash sits inside a single name.
  slashed->Name = u"../outside.txt";
  Select({link, throughLink, up, slashed, linkFolder});
  RunWipe();
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("outside.txt")).size(), 6u);
  EXPECT_TRUE(Exists(dir.File("elsewhere/inner.txt")));
  EXPECT_TRUE(Exists(OnVolume("link.txt")));
  EXPECT_TRUE(Exists(OnVolume("linkdir")));
  EXPECT_TRUE(report.HasPrefix("Error: cannot get access to file " + OnVolume("link.txt")));
  EXPECT_TRUE(report.HasPrefix("Error: cannot get access to folder " + OnVolume("linkdir")));
  EXPECT_TRUE(report.Has("Error: ../outside.txt is not the listed item; it is left alone."));
  EXPECT_TRUE(report.Has("0 file(s) in 1 folder(s) wiped"));
  // Nothing was overwritten, so the run ends with this line and not with the one about write
  // errors.
  EXPECT_EQ(report.Last(), "Wipe finished: nothing was wiped");
}

// The missing file stands between two good ones, so the test sees both what happened before the
// failure and whether the wipe goes on after it.
TEST_F(WipeTest, FolderWithAFailedChildStaysAndReportsTheError) {
  AddLive("keep/first.txt", "one");
  Add(u"keep/missing.txt", 4);  // listed, but not on the volume
  AddLive("keep/last.txt", "three");
  Select({modeltest::FindPath(Root(), u"keep")});
  RunWipe();
  // The row lists 4 bytes, but the message gives 0 for a file that could not be opened.
  EXPECT_TRUE(report.HasPrefix("Error: cannot get access to file " + OnVolume("keep/missing.txt") + ", 0 bytes."));
  EXPECT_TRUE(report.Has(
      "This file is probably used by another application or you do not have the rights to write to it."));
  // The wipe goes on with the folder's next child; the folder stays.
  EXPECT_FALSE(Exists(OnVolume("keep/first.txt")));
  EXPECT_FALSE(Exists(OnVolume("keep/last.txt")));
  EXPECT_TRUE(Exists(OnVolume("keep")));
  EXPECT_FALSE(report.HasPrefix("Folder "));
  EXPECT_EQ(report.Last(), "Wipe finished with write errors");
  // The folder has to remain in the tree as well as on the volume.
  ASSERT_NE(modeltest::FindPath(Root(), u"keep"), nullptr);
}

TEST_F(WipeTest, CancellingInAFileReportsThePositionAndDeletesIt) {
  TCustomItem* file = AddLive("long.bin", std::string(5 << 20, 'z'));
  Select({file});
  // The user cancels as soon as the first piece is written.
  struct CancellingForm : testsupport::FakeMainForm {
    void ProcessMessages() override {
      if (StatusDialog.Done() > 0) StatusDialog.Cancel = true;
    }
  } cancelling;
  cancelling.TreeRight = &form.rightTree;
  // Declared after the form it points to, so it is destroyed first and never refers to a form that
  // is gone.
  testsupport::ScopedMainForm scoped(&cancelling);
  RunWipe();
  // The file has 5242880 bytes and the first piece ends at 2 << 20 = 2097152, which is where the
  // wipe stops.
  EXPECT_TRUE(report.Has("User canceled at file: " + OnVolume("long.bin") + ", position 2097152"));
  // Most of the file is not overwritten yet, but it is deleted all the same.
  EXPECT_FALSE(Exists(OnVolume("long.bin")));
  EXPECT_EQ(report.Last(), "Wipe has been aborted by user");
}

TEST_F(WipeTest, ADriveWithoutMountedVolumeWipesNothing) {
  TCustomItem* file = AddLive("a.txt", "data");
  // The file is live and really there; only the hook's empty answer, which stands for no mounted
  // volume, prevents the wipe.
  WipeEnvironment().VolumeRoot = [](const TCustomDrive&) { return std::string(); };
  Select({file});
  RunWipe();
  EXPECT_TRUE(Exists(OnVolume("a.txt")));
  EXPECT_TRUE(report.Has("Files/ folders of drive fake cannot be wiped: its volume is not mounted on this computer."));
  EXPECT_EQ(report.Last(), "Wipe finished: nothing was wiped");
}

// Why a drive cannot be wiped at all, as the window says before it asks.
struct RefusalCase {
  const char* name;
  // Runs in the test body, after the fixture has installed its own hook, so what it sets wins. The
  // drive is passed in because the lambdas cannot reach the protected member.
  std::function<void(WipeTest&, TCustomDrive&)> arrange;
  const char* refusal;  // empty: the wipe can start
};

class WipeRefusalTest : public WipeTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(WipeRefusalTest, NamesTheRealReason) {
  GetParam().arrange(*this, *drive);
  EXPECT_EQ(Utf16ToUtf8(drive->WipeRefusal()), GetParam().refusal);
}

const RefusalCase kRefusalCases[] = {
    {"mounted volume", [](WipeTest&, TCustomDrive&) {}, ""},
    {"lost drive", [](WipeTest&, TCustomDrive& d) { d.Flags |= dfFoundByBootSector; },
     "Files/ folders of drive fake cannot be wiped: it is a lost, rebuilt or loaded drive, or it is not properly "
     "mounted."},
    {"no mount",
     [](WipeTest&, TCustomDrive&) {
       // Both hooks have to answer with nothing, because a FUSE mount point would lead to the
       // other message, as the next case shows.
       WipeEnvironment().VolumeRoot = [](const TCustomDrive&) { return std::string(); };
       WipeEnvironment().FuseMount = [](const TCustomDrive&) { return std::string(); };
     },
     "Files/ folders of drive fake cannot be wiped: its volume is not mounted on this computer."},
    {"FUSE mount",
     [](WipeTest&, TCustomDrive&) {
       WipeEnvironment().VolumeRoot = [](const TCustomDrive&) { return std::string(); };
       WipeEnvironment().FuseMount = [](const TCustomDrive&) { return std::string("/media/stick"); };
     },
     "Files/ folders of drive fake cannot be wiped: its volume is mounted through FUSE at /media/stick, which the "
     "wipe cannot reach."},
};

INSTANTIATE_TEST_SUITE_P(Drives, WipeRefusalTest, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return testsupport::CaseName(info.param.name); });

// Asks for the refusal of a selection without running a wipe. The reason comes from the first item
// when none can be wiped, and a single live item is enough for an empty answer, even if it stands
// last.
TEST_F(WipeTest, ASelectionOfOnlyDeletedItemsIsRefusedWithItsReason) {
  TCustomItem* live = AddLive("a.txt", "data");
  TCustomItem* deleted = testsupport::AddFakePath(Root(), u"victim.txt", 6, ifDeleted);
  TCustomDirectory* deletedTop = drive->DeletedDir.get();
  EXPECT_EQ(Utf16ToUtf8(drive->WipeRefusal({deletedTop})),
            "Cannot wipe deleted or lost folder: " + Utf16ToUtf8(deletedTop->GetName()));
  EXPECT_EQ(Utf16ToUtf8(drive->WipeRefusal({deleted, deletedTop})), "Cannot wipe deleted or lost file: victim.txt");
  EXPECT_EQ(Utf16ToUtf8(drive->WipeRefusal({deletedTop, live})), "");
  // The drive's own refusal comes first.
  WipeEnvironment().VolumeRoot = [](const TCustomDrive&) { return std::string(); };
  WipeEnvironment().FuseMount = [](const TCustomDrive&) { return std::string(); };
  EXPECT_EQ(Utf16ToUtf8(drive->WipeRefusal({deletedTop})),
            "Files/ folders of drive fake cannot be wiped: its volume is not mounted on this computer.");
}

TEST_F(WipeTest, AMountPointThatCannotBeOpenedIsNamed) {
  // The hook picks up the changed path, and nothing creates this folder, so opening it fails with
  // the system's text for a missing entry.
  volumeRoot += "/gone";
  EXPECT_EQ(Utf16ToUtf8(drive->WipeRefusal()), "Files/ folders of drive fake cannot be wiped: its mount point " +
                                                   volumeRoot + " cannot be opened (No such file or directory).");
}

TEST_F(WipeTest, FoldersThatStayCountInTheReport) {
  AddLive("gone/a.txt", "one");
  AddLive("full/b.txt", "two");
  testsupport::WriteFileText(OnVolume("full/unlisted.txt"), "not in the list");  // the folder cannot be removed
  AddLive("keep/c.txt", "three");
  Add(u"keep/missing.txt", 4);  // listed, but not on the volume: the folder stays
  Select({modeltest::FindPath(Root(), u"gone"), modeltest::FindPath(Root(), u"full"),
          modeltest::FindPath(Root(), u"keep")});
  RunWipe();
  EXPECT_FALSE(Exists(OnVolume("gone")));
  EXPECT_TRUE(Exists(OnVolume("full/unlisted.txt")));
  EXPECT_TRUE(report.Has("Error: could not remove folder " + OnVolume("full") + "."));
  EXPECT_TRUE(Exists(OnVolume("keep")));
  // The folders count is 3 although "full" and "keep" stay, and the files are a.txt, b.txt and
  // c.txt; the missing one is not counted.
  EXPECT_TRUE(report.Has("3 file(s) in 3 folder(s) wiped"));
  EXPECT_EQ(report.Last(), "Wipe finished with write errors");
}

// Checks the drives that have no live volume: one as the helper builds it, one on an image file
// and one on a whole physical disk.
TEST(LiveVolumeRoot, OnlyLogicalDrivesHaveOne) {
  auto drive = testsupport::MakeFakeDrive();
  EXPECT_EQ(LiveVolumeRoot(*drive), "");
  TImageFileDevice image;
  drive->Device = &image;
  EXPECT_EQ(LiveVolumeRoot(*drive), "");
  TLocalDevice disk;
  disk.Kind = ldPhysicalDisk;
  drive->Device = &disk;
  EXPECT_EQ(LiveVolumeRoot(*drive), "");
}

// Mounts a file system image on a folder as root; unmounts it on
// destruction.
class LoopMount {
 public:
  // The arguments are a complete command line, and exit status 0 is what counts as mounted. The
  // mount point is kept separately for the later umount.
  LoopMount(const std::vector<std::string>& mountArgs, const std::string& point) : point_(point) {
    mounted_ = testsupport::RunQuiet(mountArgs) == 0;
  }
  ~LoopMount() { Unmount(); }
  bool Mounted() const { return mounted_; }
  // May be called more than once: the flag is cleared, so the destructor does nothing after an
  // explicit call.
  void Unmount() {
    if (mounted_) testsupport::RunQuiet({"umount", point_});
    mounted_ = false;
  }

 private:
  std::string point_;
  bool mounted_ = false;
};

// Plain byte search, so it also finds text in free clusters or file system records. The needles
// must be ASCII, as a char above 127 may be negative and would not equal the unsigned byte.
bool Contains(const std::vector<uint8_t>& data, const std::string& needle) {
  return std::search(data.begin(), data.end(), needle.begin(), needle.end()) != data.end();
}

// A file system made on an image and mounted from it.
struct ImageVolumeCase {
  const char* name;
  const char* tool;  // the program that makes the file system
  std::function<std::vector<std::string>(const std::string& image)> make;
  std::function<std::vector<std::string>(const std::string& image, const std::string& point)> mount;
};

class WipeImageVolumeTest : public WipeTest, public ::testing::WithParamInterface<ImageVolumeCase> {};

TEST_P(WipeImageVolumeTest, KeepsNoneOfTheOldBytesInTheImage) {
  const ImageVolumeCase& c = GetParam();
  if (::geteuid() != 0 || !testsupport::HaveProgram(c.tool)) GTEST_SKIP() << "needs root and " << c.tool;
  const std::string image = dir.File("volume.img");
  testsupport::WriteFileText(image, "");
  // Extends the empty file to 16777216 zero bytes, so any text found later was written by this
  // test.
  ASSERT_EQ(::truncate(image.c_str(), 16 << 20), 0);
  ASSERT_EQ(testsupport::RunQuiet(c.make(image)), 0);
  // Mounted over the fixture's volume folder, so AddLive writes into the image from here on. As a
  // local it is unmounted before the fixture removes its temporary folder.
  LoopMount mount(c.mount(image, volumeRoot), volumeRoot);
  if (!mount.Mounted()) GTEST_SKIP() << "the kernel cannot mount this file system here";
  std::string secret;
  // Gives 248890 bytes of numbered entries, enough to spread over many clusters. The closing
  // semicolon keeps "SECRET-1999;" from matching a longer number.
  for (int i = 0; i < 20000; ++i) secret += "SECRET-" + std::to_string(i) + ";";
  TCustomItem* top = AddLive("TOP.TXT", secret);
  AddLive("DIR/INNER.TXT", "INNERSECRET-" + secret);
  // Ten bytes are few enough for NTFS to keep them inside the file's own record instead of in
  // clusters, so that place is covered too.
  AddLive("DIR/SUB/DEEP.TXT", "DEEPSECRET");
  // Not selected. Finding its text at the end shows that the search does see file contents in the
  // image and that the wipe left this file alone.
  AddLive("STAYS.TXT", "STAYING-DATA");
  Select({top, modeltest::FindPath(Root(), u"DIR")});
  RunWipe();
  EXPECT_TRUE(report.Has("3 file(s) in 2 folder(s) wiped"));
  EXPECT_EQ(report.Last(), "Wipe successfully finished");
  EXPECT_FALSE(Exists(OnVolume("TOP.TXT")));
  EXPECT_FALSE(Exists(OnVolume("DIR")));
  // Must come before the image is read: until the unmount, changes may exist only in a cache.
  mount.Unmount();
  const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(image);
  EXPECT_FALSE(Contains(bytes, "SECRET-1999;"));
  EXPECT_FALSE(Contains(bytes, "INNERSECRET"));
  EXPECT_FALSE(Contains(bytes, "DEEPSECRET"));
  EXPECT_TRUE(Contains(bytes, "STAYING-DATA"));
}

// Each row gives the command that formats the image and the one that mounts it. mkntfs needs -F
// because the image is a regular file and not a block device.
const ImageVolumeCase kImageVolumes[] = {
    {"FAT", "mkfs.fat", [](const std::string& image) { return std::vector<std::string>{"mkfs.fat", image}; },
     [](const std::string& image, const std::string& point) {
       return std::vector<std::string>{"mount", "-o", "loop", image, point};
     }},
    // Where the kernel has no FAT driver, the FUSE one stands in for it.
    {"FAT through fusefat", "mkfs.fat",
     [](const std::string& image) { return std::vector<std::string>{"mkfs.fat", image}; },
     [](const std::string& image, const std::string& point) {
       return std::vector<std::string>{"fusefat", "-o", "rw+", image, point};
     }},
    {"NTFS through ntfs-3g", "mkntfs",
     [](const std::string& image) { return std::vector<std::string>{"mkntfs", "-F", "-Q", "-q", image}; },
     [](const std::string& image, const std::string& point) {
       return std::vector<std::string>{"ntfs-3g", image, point};
     }},
};

INSTANTIATE_TEST_SUITE_P(Images, WipeImageVolumeTest, ::testing::ValuesIn(kImageVolumes),
                         [](const auto& info) { return testsupport::CaseName(info.param.name); });

TEST_F(WipeTest, WriteFailureIsReportedAsAnError) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
  LoopMount mount({"mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", volumeRoot}, volumeRoot);
  if (!mount.Mounted()) GTEST_SKIP() << "tmpfs mount not available";
  // A sparse file larger than the file system: overwriting it needs blocks
  // that are not there.
  testsupport::WriteFileText(OnVolume("sparse.bin"), "");
  // The file claims 4194304 bytes on a file system limited to 1048576. The row lists the same
  // size, so the identity check passes and the failure comes from writing.
  ASSERT_EQ(::truncate(OnVolume("sparse.bin").c_str(), 4 << 20), 0);
  Select({Add(u"sparse.bin", 4 << 20)});
  RunWipe();
  // Where the space runs out is not fixed, so only the text up to the position is compared.
  EXPECT_TRUE(report.HasPrefix("Error: cannot wipe file " + OnVolume("sparse.bin") + " at position "));
  EXPECT_FALSE(report.HasPrefix("File wiped"));
  EXPECT_EQ(report.Last(), "Wipe finished with write errors");
}

}  // namespace
