// The saving engine over a fake drive with in-memory files: the selection
// saved into a chosen folder, existing names, free space, write errors,
// damaged trees, hostile names and save-and-view.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <sstream>

#include "core/datetime.h"
#include "core/fileattr.h"
#include "core/msgbox.h"
#include "core/textconv.h"
#include "engine/model/savedfile.h"
#include "savefixture.h"
#include "tests/support/logcapture.h"

namespace {

using savetest::SaveTest;
using testsupport::FakeDirectory;
using testsupport::FakeFile;
using testsupport::PromptKind;

// 2021-06-15 10:20:30 and 2019-01-02 03:04:06 as DOS words.
constexpr uint16_t kModDate = ((2021 - 1980) << 9) | (6 << 5) | 15;
// DOS time packs the hour from bit 11, the minute from bit 5 and the halved seconds below that, so
// 15 means 30 seconds and an odd second cannot be stored.
constexpr uint16_t kModTime = (10 << 11) | (20 << 5) | 15;
constexpr uint16_t kCreDate = ((2019 - 1980) << 9) | (1 << 5) | 2;
constexpr uint16_t kCreTime = (3 << 11) | (4 << 5) | 3;

// readdir gives names in no fixed order, hence the sort. A folder that cannot be opened gives an
// empty list too, so an empty result does not show that the folder exists.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class DriveSave : public SaveTest {};

TEST_F(DriveSave, SavesTheSelectionWithTimesAndAttributes) {
  SaveOptions.RecoverOriginalAttributes = true;
  FakeFile* note = AddFile(u"note.txt", "hello");
  note->ModifiedDate = kModDate;
  note->ModifiedTime = kModTime;
  note->CreatedDate = kCreDate;
  note->CreatedTime = kCreTime;
  note->Attributes = faReadOnly | faArchive;
  AddFile(u"Photos/a.jpg", "jpeg");
  AddFile(u"Photos/sub/b.txt", "deep");
  // Folders keep their recorded times too, set after their files.
  for (const char16_t* folder : {u"Photos", u"Photos/sub"}) {
    TCustomItem* item = modeltest::FindPath(Root(), folder);
    ASSERT_NE(item, nullptr);
    item->ModifiedDate = kModDate;
    item->ModifiedTime = kModTime;
  }
  Select({note, modeltest::FindPath(Root(), u"Photos")});
  // The dialog's answer is a file path named after the first selected item; its folder part is
  // where the whole selection goes.
  prompts.AnswerDestination(Out() + "note.txt");

  drive->SaveTreeItems(form.rightTree);

  EXPECT_EQ(Read(Out() + "note.txt"), "hello");
  EXPECT_EQ(Read(Out() + "Photos/a.jpg"), "jpeg");
  EXPECT_EQ(Read(Out() + "Photos/sub/b.txt"), "deep");
  struct stat st {};
  ASSERT_EQ(::stat((Out() + "note.txt").c_str(), &st), 0);
  std::time_t modified = 0;
  ASSERT_TRUE(DosDateTimeToUnixTime(kModDate, kModTime, &modified));
  EXPECT_EQ(st.st_mtime, modified);
  // Creating an entry updates the modification time of the folder around it, so a folder time set
  // before its contents were written would be lost and show the time of the save instead.
  for (const char* folder : {"Photos", "Photos/sub"}) {
    struct stat saved {};
    ASSERT_EQ(::stat((Out() + folder).c_str(), &saved), 0);
    EXPECT_EQ(saved.st_mtime, modified) << folder;
  }
  EXPECT_EQ(st.st_mode & 0222, 0u) << "read-only clears the write bits";
  EXPECT_EQ(st.st_mode & 0111, 0u);
  char value[64];
  const ssize_t n = ::getxattr((Out() + "note.txt").c_str(), "user.DOSATTRIB", value, sizeof value);
  if (n < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP)) GTEST_SKIP() << "no user extended attributes here";
  // The value is longer than its text: 36 bytes, of which EXPECT_STREQ compares those up to the
  // first NUL. 0x21 is the read-only bit 0x01 together with the archive bit 0x20.
  ASSERT_EQ(n, 36);
  EXPECT_STREQ(value, "0x21");
  EXPECT_TRUE(form.Enabled());
  EXPECT_FALSE(StatusDialog.Visible());
  EXPECT_EQ(SaveContext.Buffer, nullptr) << "the buffer lives only during the save";
}

TEST_F(DriveSave, WithoutTheOptionsTimesAndAttributesAreNotKept) {
  SaveOptions.RecoverOriginalTimeStamps = false;
  FakeFile* note = AddFile(u"n.txt", "x");
  note->ModifiedDate = kModDate;
  note->Attributes = faReadOnly;
  StartSave(false);
  ASSERT_EQ(drive->SaveFile(note, Out()), 1);
  struct stat st {};
  ASSERT_EQ(::stat((Out() + "n.txt").c_str(), &st), 0);
  EXPECT_GT(st.st_mtime, 1600000000) << "the time of writing";
  // RecoverOriginalAttributes is not turned on in this test, so faReadOnly must not take away the
  // owner's write bit, 0200.
  EXPECT_NE(st.st_mode & 0200, 0u);
}

// An existing file, with and without automatic renaming, and each answer.
struct DuplicateCase {
  const char* label;
  bool autoRename;
  int answer;  // mrNone: no question expected
  const char* original;
  std::vector<std::string> files;
  bool replaceAllAfter;
};

// googletest finds this overload through the namespace of its argument and prints the label in
// place of the raw bytes of the struct.
void PrintTo(const DuplicateCase& c, std::ostream* os) { *os << c.label; }

class DuplicateFiles : public SaveTest, public ::testing::WithParamInterface<DuplicateCase> {};

TEST_P(DuplicateFiles, FollowTheOptionAndTheAnswer) {
  const DuplicateCase& c = GetParam();
  testsupport::WriteFileText(Out() + "a.txt", "old");
  FakeFile* file = AddFile(u"a.txt", "new");
  StartSave(c.autoRename);
  // An answer is queued just for the cases that expect a question. SaveFile gives 1 when the save
  // may go on and 2 when the item was passed over; 0, seen in later tests, ends the save.
  if (c.answer != mrNone) prompts.AnswerMessageBox(c.answer);
  EXPECT_EQ(drive->SaveFile(file, Out()), c.answer == mrNo ? 2 : 1) << "2: the existing file was kept";
  EXPECT_EQ(Read(Out() + "a.txt"), c.original);
  EXPECT_EQ(Listing(Out()), c.files);
  EXPECT_EQ(file->GetName(), u"a.txt") << "a renamed item gets its name back";
  EXPECT_EQ(SaveContext.ReplaceAll, c.replaceAllAfter);
}

// The number goes before the extension, a.txt to a0.txt. Yes to the question also turns ReplaceAll
// on, so later duplicates are replaced without asking; No leaves it off.
INSTANTIATE_TEST_SUITE_P(
    Saving, DuplicateFiles,
    ::testing::Values(DuplicateCase{"renamed", true, mrNone, "old", {"a.txt", "a0.txt"}, false},
                      DuplicateCase{"kept", false, mrNo, "old", {"a.txt"}, false},
                      DuplicateCase{"replaced", false, mrYes, "new", {"a.txt"}, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(DriveSave, ReplaceAllReplacesWithoutAsking) {
  testsupport::WriteFileText(Out() + "a.txt", "old");
  StartSave(true);
  SaveContext.ReplaceAll = true;
  // Automatic renaming is on as well, but ReplaceAll wins: with renaming, a.txt would still hold
  // the old text.
  ASSERT_EQ(drive->SaveFile(AddFile(u"a.txt", "new"), Out()), 1);
  EXPECT_EQ(Read(Out() + "a.txt"), "new");
}

TEST_F(DriveSave, ExistingFolderIsRenamedWithTheOption) {
  ::mkdir((Out() + "Photos").c_str(), 0755);
  AddFile(u"Photos/a.jpg", "jpeg");
  StartSave(true);
  EXPECT_EQ(drive->SaveDirectory(modeltest::FindPath(Root(), u"Photos")->AsDirectory(), Out()), 1);
  EXPECT_EQ(Read(Out() + "Photos0/a.jpg"), "jpeg");
  EXPECT_TRUE(Listing(Out() + "Photos").empty());
}

TEST_F(DriveSave, YesToAnExistingFolderReplacesItsFilesWithoutFurtherQuestions) {
  ::mkdir((Out() + "Photos").c_str(), 0755);
  testsupport::WriteFileText(Out() + "Photos/a.jpg", "old");
  AddFile(u"Photos/a.jpg", "jpeg");
  StartSave(false);
  // One answer for two clashes: Photos exists and so does a.jpg in it. Yes for the folder has to
  // cover the file, as no second answer is queued.
  prompts.AnswerMessageBox(mrYes);
  EXPECT_EQ(drive->SaveDirectory(modeltest::FindPath(Root(), u"Photos")->AsDirectory(), Out()), 1);
  EXPECT_EQ(Read(Out() + "Photos/a.jpg"), "jpeg");
}

TEST_F(DriveSave, NoToAnExistingFolderSkipsItAndTheSaveGoesOn) {
  ::mkdir((Out() + "Photos").c_str(), 0755);
  AddFile(u"Photos/a.jpg", "jpeg");
  FakeFile* next = AddFile(u"next.txt", "n");
  SaveOptions.AutoRenameDuplicates = false;
  Select({modeltest::FindPath(Root(), u"Photos"), next});
  prompts.AnswerDestination(Out() + "Photos");
  // next.txt follows Photos in the selection, so its copy shows that No skips one item and does
  // not end the loop.
  prompts.AnswerMessageBox(mrNo);
  drive->SaveTreeItems(form.rightTree);
  EXPECT_TRUE(Listing(Out() + "Photos").empty());
  EXPECT_EQ(Read(Out() + "next.txt"), "n");
}

TEST_F(DriveSave, TooLittleFreeSpaceFailsTheFileAndAsksToGoOn) {
  // Two bytes are free for a file of ten. The check comes before the file's own save: SaveCalls
  // stays 0, and No to the second question makes SaveFile return 0, which ends the save.
  freeSpace = 2;
  FakeFile* file = AddFile(u"big.bin", "0123456789");
  StartSave(false);
  prompts.AnswerMessageBox(mrOk);  // "Cannot save file ..."
  prompts.AnswerMessageBox(mrNo);  // "Error writing ... continue?"
  EXPECT_EQ(drive->SaveFile(file, Out()), 0);
  EXPECT_EQ(file->SaveCalls, 0);
  ASSERT_EQ(prompts.asked().size(), 2u);
  EXPECT_NE(prompts.asked()[0].text.find(u"not enough free space"), std::u16string::npos);
  // rfind with position 0 can match at the start only, so this is a test for a prefix.
  EXPECT_EQ(prompts.asked()[1].text.rfind(u"Error writing to file " + Utf8ToUtf16(Out()) + u"big.bin", 0), 0u)
      << Utf16ToUtf8(prompts.asked()[1].text);
}

// A file whose source gives out half-way (a chain that loops, data that
// cannot be decompressed) is a read error, not a write error.
TEST_F(DriveSave, ASourceThatCannotBeReadIsNotCalledAWriteError) {
  FakeFile* file = AddFile(u"part.bin", "0123456789");
  // The source gives out after 4 of 10 bytes, so a partial file exists when the error shows up and
  // has to be removed again.
  file->FailAfter = 4;
  StartSave(false);
  prompts.AnswerMessageBox(mrNo);
  EXPECT_EQ(drive->SaveFile(file, Out()), 0);
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0].text.rfind(u"Error reading the source of file " + Utf8ToUtf16(Out()) + u"part.bin", 0),
            0u)
      << Utf16ToUtf8(prompts.asked()[0].text);
  EXPECT_TRUE(Listing(Out()).empty()) << "the part written is removed";
}

TEST_F(DriveSave, YesAfterAWriteErrorSilencesTheFollowingOnes) {
  FakeFile* a = AddFile(u"a.txt", "a");
  FakeFile* b = AddFile(u"b.txt", "b");
  a->FailSave = b->FailSave = true;
  StartSave(false);
  prompts.AnswerMessageBox(mrYes);
  // The file was not saved, yet the result is 1, because Yes means go on. The same answer sets
  // IgnoreWriteErrors, so b.txt fails without a question and needs no second answer.
  EXPECT_EQ(drive->SaveFile(a, Out()), 1);
  EXPECT_EQ(drive->SaveFile(b, Out()), 1);
  EXPECT_TRUE(SaveContext.IgnoreWriteErrors);
}

TEST_F(DriveSave, TheDestinationChoiceRefusesTheSourceDiskAndTooLittleSpace) {
  FakeFile* file = AddFile(u"a.txt", "abc");
  guarded = dir.File("src");
  prompts.AnswerDestination(dir.File("src/a.txt"));
  prompts.AnswerMessageBox(mrOk);  // the notice
  prompts.AnswerDestination(Out() + "a.txt");
  prompts.AnswerMessageBox(mrOk);  // not enough space
  prompts.AnswerCancel(PromptKind::Destination);
  freeSpace = 1;
  // A refusal brings the dialog back, so the prompts alternate: destination, notice, destination,
  // space message, destination. The second folder passes the disk check but has 1 byte free for
  // the 3 needed; the cancel then ends the loop with false.
  EXPECT_FALSE(drive->SelectSaveDirectory(file, 3));
  ASSERT_EQ(prompts.asked().size(), 5u);
  EXPECT_EQ(prompts.asked()[1].text, u"NOTICE: Do NOT save to a drive you wish to recover data from!");
  EXPECT_NE(prompts.asked()[3].text.find(u"Not enough disk space"), std::u16string::npos);
}

TEST_F(DriveSave, TheProgramVolumeIsRefusedSilentlyWhenTheBrandingSaysSo) {
  SaveOptions.DoNotSaveOnExecutionDrive = true;
  FakeFile* file = AddFile(u"a.txt", "abc");
  prompts.AnswerDestination(Out() + "a.txt");  // the same volume as the program folder
  prompts.AnswerCancel(PromptKind::Destination);
  EXPECT_FALSE(drive->SelectSaveDirectory(file, 3));
  EXPECT_EQ(prompts.asked().size(), 2u) << "no message between the two dialogs";
}

TEST_F(DriveSave, TheNameChosenInTheDialogRenamesTheItem) {
  FakeFile* file = AddFile(u"a.txt", "abc");
  prompts.AnswerDestination(Out() + "renamed.txt");
  ASSERT_TRUE(drive->SelectSaveDirectory(file, 3));
  EXPECT_EQ(file->GetName(), u"renamed.txt");
}

TEST_F(DriveSave, DefaultPathFallsBackToDocumentsWithoutACandidateDrive) {
  SaveOptions.DefaultSavePath = "%firstlocalsavedrive%\\Recovered";
  EXPECT_EQ(drive->GetDefaultSavePath(), dir.File("docs"));
  // With a volume to offer, the placeholder gives way to its path and the backslash becomes a
  // slash: vol/Recovered. Until then no drive qualifies and the documents folder is used.
  SaveEnvironment().Volumes = [this] { return std::vector<TSaveVolume>{{dir.File("vol"), 3}}; };
  ::mkdir(dir.File("vol").c_str(), 0755);
  EXPECT_EQ(drive->GetDefaultSavePath(), dir.File("vol/Recovered"));
  EXPECT_TRUE(Exists(dir.File("vol/Recovered"))) << "a missing folder is created";
  SaveOptions.SaveToDeviceTypeMask = 0x04;  // no bit of type 3
  EXPECT_EQ(drive->GetDefaultSavePath(), dir.File("docs"));
}

TEST_F(DriveSave, AnUnmountedDriveSavesNothingAndSaysSo) {
  drive->Flags |= dfNotMounted;
  // Two files are selected so that a single message proves the loop stops at the first; going on
  // to b.txt would bring a second one.
  Select({AddFile(u"a.txt", "a"), AddFile(u"b.txt", "b")});
  prompts.AnswerDestination(Out() + "a.txt");
  prompts.AnswerMessageBox(mrOk);
  drive->SaveTreeItems(form.rightTree);
  EXPECT_TRUE(Listing(Out()).empty());
  ASSERT_EQ(prompts.asked().size(), 2u) << "one message, then the loop ends";
  EXPECT_NE(prompts.asked()[1].text.find(u"not been properly mounted"), std::u16string::npos);
}

// A damaged folder that contains itself again on every read.
class EndlessDirectory : public FakeDirectory {
 public:
  // A read creates new objects, so no live address comes up twice on the way down, and remembering
  // the folders already seen by address would not end the descent. The depth limit has to.
  void ReadChildren() override {
    Children = std::make_unique<TItemList>();
    auto again = std::make_unique<EndlessDirectory>();
    again->Name = u"again";
    again->Drive = Drive;
    AddChild(std::move(again));
    auto file = std::make_unique<FakeFile>();
    file->Name = u"f";
    file->Drive = Drive;
    AddChild(std::move(file));
  }
};

TEST_F(DriveSave, ACyclicTreeStopsAtTheDepthCap) {
  EndlessDirectory loop;
  loop.Name = u"loop";
  loop.Drive = drive.get();
  StartSave(false);
  prompts.AnswerMessageBox(mrOk);
  EXPECT_NE(drive->SaveDirectory(&loop, Out()), 0);
  ASSERT_EQ(prompts.asked().size(), 1u) << "the user is told about the folder left out";
  EXPECT_NE(prompts.asked()[0].text.find(u"were not saved"), std::u16string::npos);
  int depth = 0;
  std::string path = Out() + "loop";
  while (Exists(path + "/again")) {
    path += "/again";
    ++depth;
  }
  // The upper bound allows one level beyond kMaxDirDepth; the lower one catches a save that gives
  // up near the top, which would also stay under the cap.
  EXPECT_LE(depth, kMaxDirDepth + 1);
  EXPECT_GE(depth, 10);
  EXPECT_FALSE(loop.Children) << "children read for the save are freed again";
}

// A folder of the medium that is not read yet, below parent.
FakeDirectory* AddUnread(TCustomDirectory& parent, std::u16string name, std::vector<testsupport::FakeEntry> medium,
                         uint64_t place = 0) {
  // Filling Medium and leaving Children alone keeps the folder unread, so whoever needs its
  // entries has to read them first. Place 0 stands for a folder with no known place on the volume.
  auto folder = std::make_unique<FakeDirectory>();
  folder->Name = std::move(name);
  folder->Drive = parent.Drive;
  folder->Medium = std::move(medium);
  folder->Place = place;
  FakeDirectory* added = folder.get();
  EXPECT_EQ(parent.AddChild(std::move(folder)), nullptr);
  return added;
}

testsupport::FakeEntry ContentFile(std::u16string name, const std::string& content, uint32_t flags = 0) {
  testsupport::FakeEntry entry = testsupport::FakeFileEntry(std::move(name), static_cast<int64_t>(content.size()),
                                                            flags);
  entry.content = content;
  return entry;
}

// Every file below folder (paths relative to it), sorted.
std::vector<std::string> SavedFiles(const std::string& folder) {
  std::string found;
  // The word sh after the script fills $0 and folder becomes $1; quoted there, a path with spaces
  // stays one word. The results begin with ./ because find starts from the folder itself.
  testsupport::Run({"sh", "-c", "cd \"$1\" && find . -type f | sort", "sh", folder}, &found);
  std::vector<std::string> files;
  std::istringstream lines(found);
  for (std::string line; std::getline(lines, line);) files.push_back(line);
  return files;
}

// Subfolders read for the save are freed when their parent is done, and the
// next ones read may get the same addresses: each is still saved.
TEST_F(DriveSave, EverySubfolderReadForTheSaveIsSaved) {
  using testsupport::FakeFolderEntry;
  std::vector<testsupport::FakeEntry> medium;
  // Each letter gives a chain three folders deep with one file at its end, such as A/A1/A2/A.txt,
  // so folders are read and freed at several depths before the next letter starts.
  for (char16_t c = u'A'; c <= u'E'; ++c) {
    const std::u16string name(1, c);
    medium.push_back(FakeFolderEntry(
        name, {FakeFolderEntry(name + u"1", {FakeFolderEntry(name + u"2", {ContentFile(name + u".txt", "x")})})},
        0));
  }
  medium[1].place = 2;  // folders with and without a place on the volume
  medium[3].place = 4;
  FakeDirectory* top = AddUnread(Root(), u"Windows", medium, 1);
  StartSave(true);
  EXPECT_EQ(drive->SaveDirectory(top, Out()), 1);
  EXPECT_EQ(SavedFiles(Out() + "Windows"),
            (std::vector<std::string>{"./A/A1/A2/A.txt", "./B/B1/B2/B.txt", "./C/C1/C2/C.txt", "./D/D1/D2/D.txt",
                                      "./E/E1/E2/E.txt"}));
  EXPECT_TRUE(prompts.asked().empty()) << "nothing was left out";
}

// Two records of a damaged folder that lead to one folder of the volume:
// it is saved once, and the user is told which folder was left out.
TEST_F(DriveSave, AFolderOfTheVolumeMetTwiceIsSavedOnceAndReported) {
  using testsupport::FakeFolderEntry;
  FakeDirectory* top = AddUnread(Root(), u"top", {FakeFolderEntry(u"first", {ContentFile(u"a.txt", "a")}),
                                                  FakeFolderEntry(u"again", {ContentFile(u"a.txt", "a")})});
  // Siblings with the same non-zero place count as one folder. The one met first is saved; the
  // other is named in the single closing message, and the result is still 1.
  top->Medium[0].place = top->Medium[1].place = 9;
  StartSave(true);
  prompts.AnswerMessageBox(mrOk);
  EXPECT_EQ(drive->SaveDirectory(top, Out()), 1);
  EXPECT_EQ(SavedFiles(Out() + "top"), std::vector<std::string>{"./first/a.txt"});
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_NE(prompts.asked()[0].text.find(u"were not saved"), std::u16string::npos);
  EXPECT_NE(prompts.asked()[0].text.find(Utf8ToUtf16(Out() + "top/again")), std::u16string::npos);
}

// The root of a rebuilt drive holds what a scan assembled: a placeholder
// that stands for the volume's root shares its place, and holds the files
// found there. Neither repeats the other; everything is saved.
TEST_F(DriveSave, APlaceholderSharingThePlaceOfItsFolderIsSaved) {
  using testsupport::FakeFolderEntry;
  FakeDirectory* top = AddUnread(Root(), u"Root", {}, 5);
  // An existing list marks Root as read, so the save uses the placeholder added next and does not
  // go back to the empty Medium.
  top->Children = std::make_unique<TItemList>();
  FakeDirectory* placeholder =
      AddUnread(*top, u"(Root) MFT 5", {ContentFile(u"a.txt", "a"), FakeFolderEntry(u"docs", {ContentFile(u"c.txt", "c")})},
                5);
  // docs gets a place of its own. Root and the placeholder, parent and child, share 5 and are both
  // saved, in contrast to the two siblings above, where the second is left out.
  placeholder->Medium[1].place = 6;
  ASSERT_TRUE(placeholder->TryReadChildren());
  StartSave(true);
  EXPECT_EQ(drive->SaveDirectory(top, Out()), 1);
  EXPECT_EQ(SavedFiles(Out() + "Root"), (std::vector<std::string>{"./(Root) MFT 5/a.txt", "./(Root) MFT 5/docs/c.txt"}));
  EXPECT_TRUE(prompts.asked().empty()) << "nothing was left out";
}

// A folder the destination does not take asks once whether to go on
// (No ends the save) and is listed at the end; nothing below it is tried.
TEST_F(DriveSave, AFolderThatCannotBeCreatedAsksOnceAndIsListedAtTheEnd) {
  using testsupport::FakeFolderEntry;
  FakeDirectory* top = AddUnread(Root(), u"top", {FakeFolderEntry(u"a", {ContentFile(u"a.txt", "a")}),
                                                  FakeFolderEntry(u"b", {ContentFile(u"b.txt", "b")})});
  // This folder is not created, so making top in it fails for want of a parent. Folders a and b
  // lie below top and bring no questions of their own: one question and one closing message are
  // the two prompts.
  const std::string missing = Out() + "missing/";
  StartSave(true);
  prompts.AnswerMessageBox(mrYes);
  prompts.AnswerMessageBox(mrOk);
  EXPECT_EQ(drive->SaveDirectory(top, missing), 2);
  ASSERT_EQ(prompts.asked().size(), 2u);
  EXPECT_NE(prompts.asked()[0].text.find(u"Could not create directory: " + Utf8ToUtf16(missing + "top")),
            std::u16string::npos);
  EXPECT_NE(prompts.asked()[0].text.find(u"Do you want to continue?"), std::u16string::npos);
  EXPECT_EQ(prompts.asked()[1].text, u"Could not create directory: " + Utf8ToUtf16(missing + "top") + u"!");

  prompts.AnswerMessageBox(mrNo);
  EXPECT_EQ(drive->SaveDirectory(top, missing), 0) << "No ends the save";
  EXPECT_EQ(prompts.asked().size(), 3u);
}

// How much of the Deleted folder the tree had read before the save.
enum class Expanded { Nothing, OneLevel, All };

class DeletedFolderSave : public SaveTest, public ::testing::WithParamInterface<Expanded> {};

// Saving a folder of Deleted saves its deleted files only, whatever the
// tree read before.
TEST_P(DeletedFolderSave, SavesTheDeletedFilesOnly) {
  using testsupport::FakeFolderEntry;
  // sub is not deleted itself but holds a deleted file, so it must be entered and kept for
  // gone2.txt while live2.txt is left out.
  FakeDirectory* folder =
      AddUnread(*drive->DeletedDir, u"docs",
                {ContentFile(u"live.txt", "live"), ContentFile(u"gone.txt", "gone", ifDeleted),
                 FakeFolderEntry(u"sub", {ContentFile(u"live2.txt", "l2"), ContentFile(u"gone2.txt", "g2", ifDeleted)}),
                 FakeFolderEntry(u"old", {ContentFile(u"gone3.txt", "g3", ifDeleted)}, ifDeleted)});
  if (GetParam() != Expanded::Nothing) {
    // As the folder tree reads below Deleted.
    DirReadIncludeDeleted = true;
    DirReadOnlyDeleted = true;
    ASSERT_TRUE(folder->TryReadChildren());
    // For OneLevel the condition is false at once, so docs alone has been read; for All its
    // subfolders are read as well. AsDirectory gives null for the files among the children.
    for (size_t i = 0; GetParam() == Expanded::All && i < folder->ChildCount(); ++i) {
      TCustomDirectory* sub = folder->Child(i)->AsDirectory();
      EXPECT_TRUE(!sub || sub->TryReadChildren());
    }
  }
  // What the tree's reading of Root leaves in the switches.
  DirReadIncludeDeleted = false;
  // With both switches off, a save that relied on them would read folders not yet expanded as
  // ordinary ones, live files in and deleted ones out. The save has to choose for itself what to
  // read.
  DirReadOnlyDeleted = false;
  SaveOptions.AutoRenameDuplicates = true;
  Select({folder});
  prompts.AnswerDestination(Out() + "docs");
  drive->SaveTreeItems(form.rightTree);
  EXPECT_EQ(SavedFiles(Out() + "docs"),
            (std::vector<std::string>{"./gone.txt", "./old/gone3.txt", "./sub/gone2.txt"}));
  EXPECT_EQ(Read(Out() + "docs/old/gone3.txt"), "g3");
}

INSTANTIATE_TEST_SUITE_P(TreeStates, DeletedFolderSave,
                         ::testing::Values(Expanded::Nothing, Expanded::OneLevel, Expanded::All),
                         [](const ::testing::TestParamInfo<Expanded>& info) {
                           return info.param == Expanded::Nothing   ? std::string("NothingExpanded")
                                  : info.param == Expanded::OneLevel ? std::string("OneLevelExpanded")
                                                                     : std::string("AllExpanded");
                         });

TEST_F(DriveSave, HostileNamesStayInsideTheDestination) {
  // The length 3 is given for the name with a NUL because a plain literal would end there and come
  // out as a.
  const std::u16string names[] = {u"..", u".", u"", u"../../escape", u"/etc/passwd", std::u16string(u"a\0b", 3),
                                  std::u16string(255, u'\u00E9') + u".txt"};
  StartSave(true);
  for (const std::u16string& name : names) {
    // The files are built by hand because AddFile treats a slash as a folder path, which would
    // take the hostile names apart.
    auto file = std::make_unique<FakeFile>();
    file->Name = name;
    file->Content = "x";
    file->Size = 1;
    file->Drive = drive.get();
    ASSERT_EQ(drive->SaveFile(file.get(), Out()), 1) << Utf16ToUtf8(name);
  }
  const auto saved = Listing(Out());
  // Seven names go in and seven entries come out: a file that landed elsewhere, or one that
  // overwrote another, would leave fewer.
  EXPECT_EQ(saved.size(), 7u);
  for (const std::string& n : saved) {
    EXPECT_LE(n.size(), kMaxSavedNameBytes);
    EXPECT_EQ(n.find('/'), std::string::npos);
  }
  EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"out"})) << "nothing written beside the destination";
}

TEST_F(DriveSave, LongNamesAreCutAtACharacterKeepingTheExtension) {
  // The accented letter takes two bytes in UTF-8, so the full name would have 510 + 5 = 515 bytes.
  // A cut between the two bytes of a letter would not survive the way to UTF-16 and back, which
  // the comparison below would show.
  const std::string cut = SavedFileName(std::u16string(255, u'\u00E9') + u".jpeg");
  EXPECT_LE(cut.size(), kMaxSavedNameBytes);
  EXPECT_EQ(cut.substr(cut.size() - 5), ".jpeg");
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(cut)), cut) << "valid UTF-8";
  EXPECT_EQ(SavedFileName(u".."), "__");
  EXPECT_EQ(SavedFileName(u"a/b"), "a_b");
}

TEST_F(DriveSave, LinksInTheDestinationAreNotFollowed) {
  testsupport::WriteFileText(dir.File("outside.txt"), "keep");
  ASSERT_EQ(::symlink(dir.File("outside.txt").c_str(), (Out() + "a.txt").c_str()), 0);
  ::mkdir(dir.File("elsewhere").c_str(), 0755);
  ASSERT_EQ(::symlink(dir.File("elsewhere").c_str(), (Out() + "Photos").c_str()), 0);
  AddFile(u"Photos/p.jpg", "jpeg");
  StartSave(false);
  // ReplaceAll keeps the existing names from raising a question, so the save really gets to the
  // links. Yes to the error for a.txt also silences later write errors, so no answer is queued for
  // Photos.
  SaveContext.ReplaceAll = true;
  prompts.AnswerMessageBox(mrYes);  // the write error of a.txt
  EXPECT_EQ(drive->SaveFile(AddFile(u"a.txt", "new"), Out()), 1);
  EXPECT_EQ(drive->SaveDirectory(modeltest::FindPath(Root(), u"Photos")->AsDirectory(), Out()), 1);
  EXPECT_EQ(Read(dir.File("outside.txt")), "keep");
  EXPECT_TRUE(Listing(dir.File("elsewhere")).empty());
}

// A saved file that is not finished is removed from its folder, and the log
// says so; a finished one stays, and a name that another file took in the
// meantime is left alone.
TEST_F(DriveSave, AnUnfinishedSavedFileIsRemovedAndTheLogSaysSo) {
  struct Case {
    const char* what;
    bool finish;
    bool nameTaken;  // the name was given to another file before the end
    bool kept;       // what the folder holds under the name afterwards
    const char* content;
  } cases[] = {
      {"finished", true, false, true, "0123456789"},
      {"left unfinished", false, false, false, ""},
      {"unfinished, name taken meanwhile", false, true, true, "theirs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::LogCapture log;
    FakeFile* file = AddFile(u"part.bin", "0123456789");
    const std::string path = Out() + "part.bin";
    {
      // The inner block matters: the destructor of out runs at its end and clears away a file that
      // was not finished. Create makes the file under its final name at once, which is why it can
      // be renamed before the end.
      TSavedFile out;
      ASSERT_TRUE(out.Create(Out(), *file));
      ASSERT_TRUE(out.Write("01234", 5));
      if (c.nameTaken) {
        // The unfinished file now lies under moved, while part.bin belongs to someone else.
        // Removing by name alone would delete the wrong file.
        ASSERT_EQ(::rename(path.c_str(), (Out() + "moved").c_str()), 0);
        testsupport::WriteFileText(path, "theirs");
      }
      if (c.finish) {
        ASSERT_TRUE(out.Write("56789", 5));
        EXPECT_TRUE(out.Finish(*file, 0x20));
      }
    }
    EXPECT_EQ(Exists(path), c.kept);
    if (c.kept) {
      EXPECT_EQ(Read(path), c.content);
    }
    EXPECT_EQ(log.Count("the incomplete file was removed"), !c.finish && !c.nameTaken ? 1 : 0);
    ::unlink(path.c_str());
    ::unlink((Out() + "moved").c_str());
  }
}

// A file system's save that stops half-way leaves nothing behind: neither
// with the question after the failure nor once write errors are ignored.
TEST_F(DriveSave, AFailedSaveLeavesNoPartialFile) {
  for (bool ignore : {false, true}) {
    SCOPED_TRACE(ignore ? "errors ignored" : "asked");
    FakeFile* file = AddFile(u"half.bin", "0123456789");
    file->FailAfter = 4;
    StartSave(false);
    // The second pass queues no answer, since an ignored error must not ask. The result is 1 both
    // times because the save goes on, so the missing file is the real check.
    SaveContext.IgnoreWriteErrors = ignore;
    if (!ignore) prompts.AnswerMessageBox(mrYes);
    EXPECT_EQ(drive->SaveFile(file, Out()), 1);
    EXPECT_FALSE(Exists(Out() + "half.bin"));
  }
}

TEST_F(DriveSave, SaveAndViewStartsTheMailReaderWithOneArgumentPerName) {
  SaveOptions.EnableEmailRecovery = true;
  SaveOptions.onlyremovabledrives = true;
  SaveOptions.postvanepath = "postvane";
  // The space and the quotes would split or break a shell command line. As one element of the
  // argument list the name arrives unchanged, and it can be a bare name because the reader is
  // started in Out().
  FakeFile* store = AddFile(u"my 'box' 1.dbx", "dbx");
  drive->SaveAndExecute(store, Out());
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].program, dir.File("prog/postvane"));
  ASSERT_GE(started[0].args.size(), 3u);
  EXPECT_EQ(started[0].args.front(), "-showremovableonly");
  EXPECT_EQ(started[0].args[started[0].args.size() - 2], "-mailbox");
  EXPECT_EQ(started[0].args.back(), "my 'box' 1.dbx");
  EXPECT_EQ(started[0].folder, Out());
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(Read(Out() + "my 'box' 1.dbx"), "dbx");
}

TEST_F(DriveSave, SaveAndViewOpensDocumentsButNeverPrograms) {
  drive->SaveAndExecute(AddFile(u"letter.txt", "hi"), Out());
  drive->SaveAndExecute(AddFile(u"run.sh", "#!/bin/sh\n"), Out());
  // The literal is split because a hex escape takes in the hex digits that follow: written in one
  // piece, the E would become part of the number.
  drive->SaveAndExecute(AddFile(u"tool", "\x7F" "ELF...."), Out());
  drive->SaveAndExecute(AddFile(u"inbox.dbx", "dbx"), Out());  // e-mail recovery is off
  EXPECT_EQ(opened, (std::vector<std::string>{Out() + "letter.txt", Out() + "inbox.dbx"}));
  struct stat st {};
  ASSERT_EQ(::stat((Out() + "run.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0u);
  EXPECT_TRUE(started.empty());
}

TEST_F(DriveSave, AFailedReaderStartOpensTheFile) {
  SaveOptions.EnableEmailRecovery = true;
  // A non-zero result stands for a failed start. The reader is tried once, then the saved file is
  // opened like a document.
  startResult = 2;
  drive->SaveAndExecute(AddFile(u"inbox.dbx", "dbx"), Out());
  EXPECT_EQ(started.size(), 1u);
  EXPECT_EQ(opened, (std::vector<std::string>{Out() + "inbox.dbx"}));
}

}  // namespace
