// Found files of the raw scan: reading them in runs of sectors through
// their drive, the stream's seek rules, saving through the saving engine (its
// guards, buffer, progress and renaming), session records,
// sorting of raw folders and the raw drive's own operations.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <numeric>

#include "core/statusdlg.h"
#include "core/stream.h"
#include "core/textconv.h"
#include "engine/model/modelflags.h"
#include "engine/model/savecontext.h"
#include "engine/rawscan/rawdirectory.h"
#include "engine/rawscan/rawdrive.h"
#include "engine/rawscan/rawfile.h"
#include "tests/support/fakemsgbox.h"
#include "tests/support/logcapture.h"
#include "tests/support/memorydevice.h"
#include "tests/support/testsupport.h"

namespace {

// Checks found files byte for byte against a device of 64 sectors held in memory, whose contents
// are computed so that a wrong sector or offset shows up. A test hangs a file in the drive's root
// folder, reads it or saves it to a temporary folder, and compares the result with the same range
// of the device image. The options for saving travel through the global SaveContext, which the
// fixture resets before and after each test. Message boxes and log lines are recorded, so a test
// can also check what the user would have been told.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  // The term i / 251 keeps sectors apart: i * 7 alone repeats every 256 bytes, which would make
  // all sectors equal. With it, byte 0 is 0 and byte 512 is (3584 + 2) mod 256 = 2.
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

class RawFileTest : public ::testing::Test {
 protected:
  RawFileTest() : device(Pattern(64 * 512)), drive(&device) { SaveContext = TSaveContext(); }

  // The root folder takes ownership, so the reference lasts only as long as the drive keeps the
  // file. Start and size are not checked against the device; some tests place a file past its end
  // on purpose.
  TRawFile& File(int64_t start, int64_t size) {
    auto file = std::make_unique<TRawFile>();
    file->StartSector = start;
    file->Size = size;
    file->Extension = "BIN";
    file->Name = u"sector " + Utf8ToUtf16(std::to_string(start)) + u".BIN";
    file->Drive = &drive;
    TRawFile* raw = file.get();
    drive.RootDir->AddChild(std::move(file));
    return *raw;
  }
  // The range must lie inside the image, since the iterators are not checked: start * 512 + offset
  // + n may be 32768 at most.
  std::vector<uint8_t> Expected(int64_t start, int64_t offset, size_t n) const {
    const auto at = device.Image.begin() + start * 512 + offset;
    return std::vector<uint8_t>(at, at + static_cast<std::ptrdiff_t>(n));
  }

  // A test may have left pointers to its own locals in SaveContext, and those locals are gone by
  // now.
  ~RawFileTest() override { SaveContext = TSaveContext(); }

  testsupport::LogCapture log;
  testsupport::RecordingMessageBox shown;
  testsupport::MemoryDevice device;
  // Must stay below device: members are built in this order and destroyed in reverse, and the
  // drive is given the device's address.
  TRawDrive drive;
};

TEST_F(RawFileTest, ReadsTheSizeFromTheStartSectorOn) {
  TRawFile& file = File(3, 1000);
  TRawFileReader reader = file.OpenReader();
  std::vector<uint8_t> buffer(4096, 0xEE);
  uint32_t got = 0;
  // Counted from here, so that reads made while building the drive or opening the reader do not
  // matter.
  const int readsBefore = device.Reads;
  EXPECT_TRUE(file.ReadChunk(reader, buffer.data(), 4096, &got));
  EXPECT_EQ(got, 1000u);
  EXPECT_EQ(device.Reads - readsBefore, 1);  // both sectors in one read
  buffer.resize(1000);
  EXPECT_EQ(buffer, Expected(3, 0, 1000));
  // At the end nothing more is read, and that is no failure.
  EXPECT_TRUE(file.ReadChunk(reader, buffer.data(), 10, &got));
  // got still held 1000 from the first call, so the 0 shows that it is written at the end too.
  EXPECT_EQ(got, 0u);
}

TEST_F(RawFileTest, StreamSeeksInsideTheFileOnly) {
  TRawFile& file = File(2, 1500);
  std::unique_ptr<TStream> stream = file.CreateStream(true);
  ASSERT_TRUE(stream);
  // Seeking from the end may land on the size itself, whereas the same position given from the
  // beginning leaves the stream where it was.
  EXPECT_EQ(stream->Seek(0, SeekOrigin::End), 1500);
  EXPECT_EQ(stream->Seek(700, SeekOrigin::Begin), 700);
  EXPECT_EQ(stream->Seek(1500, SeekOrigin::Begin), 700);  // at the size: ignored
  EXPECT_EQ(stream->Seek(-10, SeekOrigin::End), 1490);
  EXPECT_EQ(stream->Seek(700, SeekOrigin::Begin), 700);
  std::vector<uint8_t> buffer(100);
  EXPECT_EQ(stream->Read(buffer.data(), 100), 100);
  EXPECT_EQ(buffer, Expected(2, 700, 100));  // second sector, byte 188
  EXPECT_EQ(stream->Write(buffer.data(), 100), 0);
}

TEST_F(RawFileTest, FailedSectorEndsTheChunkAndTheSave) {
  // The file runs past the end of the device: its second sector cannot be read.
  TRawFile& file = File(63, 1024);
  std::unique_ptr<TStream> stream = file.CreateStream(true);
  std::vector<uint8_t> buffer(1024);
  // Sector 63 is the last one and readable, yet its 512 bytes are not handed out: the chunk counts
  // as failed as a whole.
  EXPECT_EQ(stream->Read(buffer.data(), 1024), 0);
  testsupport::TempDir dir;
  EXPECT_FALSE(file.SaveTo(dir.Path()));
  ASSERT_EQ(shown.boxes.size(), 1u);
  EXPECT_EQ(shown.boxes[0].kind, MsgKind::Warning);
  EXPECT_NE(shown.boxes[0].text.find("sector: 63, size: 1024"), std::string::npos) << shown.boxes[0].text;
  // The partial file is removed, and the log says so.
  struct stat st {};
  // lstat fails only if the name itself is absent; stat would also fail on a link that leads
  // nowhere.
  EXPECT_NE(::lstat(dir.File("sector 63.BIN").c_str(), &st), 0);
  EXPECT_EQ(log.Count("sector 63.BIN was not saved completely; the incomplete file was removed"), 1);
  // After the user chose to ignore write errors the failure is silent.
  testsupport::TempDir again;
  SaveContext.IgnoreWriteErrors = true;
  EXPECT_FALSE(file.SaveTo(again.Path()));
  // Still the one box from the first save.
  EXPECT_EQ(shown.boxes.size(), 1u);
  EXPECT_NE(::lstat(again.File("sector 63.BIN").c_str(), &st), 0);
}

TEST_F(RawFileTest, SavesItsBytesAndAnEmptyFile) {
  testsupport::TempDir dir;
  TRawFile& file = File(5, 1000);
  ASSERT_TRUE(file.SaveTo(dir.Path()));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("sector 5.BIN")), Expected(5, 0, 1000));
  TRawFile& empty = File(9, 0);
  // The folder is accepted with or without a closing slash, and a size of zero counts as a
  // successful save.
  ASSERT_TRUE(empty.SaveTo(dir.Path() + "/"));
  EXPECT_TRUE(testsupport::ReadFileBytes(dir.File("sector 9.BIN")).empty());
}

TEST_F(RawFileTest, ExistingFileIsReplacedOnlyWhenTheSaveSaysSo) {
  testsupport::TempDir dir;
  testsupport::WriteFileText(dir.File("sector 5.BIN"), "old");
  TRawFile& file = File(5, 1000);
  // ReplaceAll is off after the fixture's reset, so the save is refused and the old bytes stay.
  EXPECT_FALSE(file.SaveTo(dir.Path()));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("sector 5.BIN")), std::vector<uint8_t>({'o', 'l', 'd'}));
  SaveContext.ReplaceAll = true;
  ASSERT_TRUE(file.SaveTo(dir.Path()));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("sector 5.BIN")), Expected(5, 0, 1000));
}

TEST_F(RawFileTest, SavingNeverFollowsALinkInTheDestination) {
  testsupport::TempDir dir;
  testsupport::TempDir outside;
  testsupport::WriteFileText(outside.File("victim"), "keep");
  ASSERT_EQ(::symlink(outside.File("victim").c_str(), dir.File("sector 1.BIN").c_str()), 0);
  TRawFile& file = File(1, 600);
  // With replacing allowed, the refusal below cannot come from the rule about existing files.
  SaveContext.ReplaceAll = true;
  EXPECT_FALSE(file.SaveTo(dir.Path()));
  struct stat st {};
  ASSERT_EQ(::lstat(dir.File("sector 1.BIN").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(testsupport::ReadFileBytes(outside.File("victim")), std::vector<uint8_t>({'k', 'e', 'e', 'p'}));
}

TEST_F(RawFileTest, RecoveredNameIsCleanedBeforeItReachesTheFolder) {
  testsupport::TempDir parent;
  // The target is one level down, so a name that climbed out of it would land in parent, where the
  // test can look.
  const std::string dir = parent.File("out");
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  TRawFile& file = File(1, 10);
  file.Name = u"../escape";
  ASSERT_TRUE(file.SaveTo(dir));
  // Only the slash is replaced; the dots stay, and "../escape" becomes the single name
  // ".._escape".
  EXPECT_EQ(testsupport::ReadFileBytes(dir + "/.._escape"), Expected(1, 0, 10));
  struct stat st {};
  EXPECT_NE(::lstat(parent.File("escape").c_str(), &st), 0);
}

// A device that reports every destination as lying on itself.
class SourceEverywhereDevice : public testsupport::MemoryDevice {
 public:
  using MemoryDevice::MemoryDevice;
  bool DestinationOnSource(const std::string&) const override { return true; }
};

TEST_F(RawFileTest, DestinationOnTheSourceIsRefused) {
  SourceEverywhereDevice source(Pattern(8 * 512));
  TRawDrive sourceDrive(&source);
  TRawFile file;
  file.StartSector = 1;
  file.Size = 100;
  file.Name = u"sector 1.BIN";
  // The file belongs to no folder here and reaches its device through this pointer alone, so the
  // answer comes from the source device and not from the fixture's.
  file.Drive = &sourceDrive;
  testsupport::TempDir dir;
  EXPECT_FALSE(file.SaveTo(dir.Path()));
  struct stat st {};
  EXPECT_NE(::lstat(dir.File("sector 1.BIN").c_str(), &st), 0);
}

TEST_F(RawFileTest, SaveUsesTheEnginesBufferProgressAndCancelFlag) {
  TStatusDialog dialog;
  std::vector<uint8_t> small(512);
  SaveContext.StatusDialog = &dialog;
  SaveContext.Buffer = small.data();
  // A buffer of one sector splits 1300 bytes into chunks of 512, 512 and 276.
  SaveContext.BufferSize = static_cast<uint32_t>(small.size());
  testsupport::TempDir dir;
  TRawFile& file = File(4, 1300);
  ASSERT_TRUE(file.SaveTo(dir.Path()));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("sector 4.BIN")), Expected(4, 0, 1300));
  // Progress counts the file's bytes, not whole sectors, which would give 1536.
  EXPECT_EQ(dialog.Done(), 1300);
  EXPECT_EQ(dialog.Line(0), u"Saving files...");
  EXPECT_EQ(dialog.Line(1).rfind(u"File: ", 0), 0u) << Utf16ToUtf8(dialog.Line(1));
  // A cancelled save stops after the chunk in hand, does not count as saved
  // and leaves no partial file.
  dialog.Cancel = true;
  TRawFile& cancelled = File(8, 1300);
  EXPECT_FALSE(cancelled.SaveTo(dir.Path()));
  // The count runs on from the first save: 1300 plus one full buffer, 1812 in all.
  EXPECT_EQ(dialog.Done(), 1300 + 512);
  struct stat st {};
  EXPECT_NE(::lstat(dir.File("sector 8.BIN").c_str(), &st), 0);
}

TEST_F(RawFileTest, SavingEngineRenamesAroundAnExistingFile) {
  testsupport::TempDir dir;
  const std::string folder = dir.Path() + "/";
  testsupport::WriteFileText(folder + "sector 5.BIN", "old");
  TRawFile& file = File(5, 1000);
  TSaveBuffer buffer;
  SaveContext.AutoRename = true;
  EXPECT_EQ(drive.SaveFile(&file, folder), 1);
  // The new name is used on disk only; the file object keeps its own.
  EXPECT_EQ(file.GetName(), u"sector 5.BIN");
  EXPECT_EQ(testsupport::ReadFileBytes(folder + "sector 5.BIN"), std::vector<uint8_t>({'o', 'l', 'd'}));
  // The 0 is put before the extension, "sector 5" + "0" + ".BIN"; it has nothing to do with sector
  // 50.
  EXPECT_EQ(testsupport::ReadFileBytes(folder + "sector 50.BIN"), Expected(5, 0, 1000));
  EXPECT_TRUE(shown.boxes.empty());
}

TEST_F(RawFileTest, SessionRecordKeepsStartAndExtension) {
  // The start needs more than 32 bits, so a record that cut it short would come back as
  // 0x23456789.
  TRawFile& file = File(0x123456789LL, 77);
  TMemoryStream stream;
  ASSERT_TRUE(file.SaveToStream(stream));
  // Writing left the position at the end; loading has to begin at the record's start.
  stream.SetPosition(0);
  TRawFile copy;
  ASSERT_TRUE(copy.LoadFromStream(stream));
  EXPECT_EQ(copy.StartSector, 0x123456789LL);
  EXPECT_EQ(copy.Extension, "BIN");
  EXPECT_EQ(copy.Size, 77);
  EXPECT_EQ(copy.Name, file.Name);
}

TEST_F(RawFileTest, FolderSortsSubfoldersFirstThenByStartSector) {
  TRawDirectory folder;
  folder.Drive = &drive;
  for (int64_t start : {30, 10, 20}) {
    auto f = std::make_unique<TRawFile>();
    f->StartSector = start;
    folder.AddChild(std::move(f));
  }
  ASSERT_EQ(folder.AddToSubfolder(u"JPG", std::make_unique<TRawFile>()), nullptr);
  folder.Sort(true, 3);
  // Three files and the JPG folder; the file inside that folder is not counted.
  ASSERT_EQ(folder.ChildCount(), 4u);
  EXPECT_NE(folder.Child(0)->AsDirectory(), nullptr);
  EXPECT_EQ(dynamic_cast<TRawFile*>(folder.Child(1))->StartSector, 10);
  EXPECT_EQ(dynamic_cast<TRawFile*>(folder.Child(3))->StartSector, 30);
  EXPECT_NE(dynamic_cast<TRawDirectory*>(folder.Child(0)), nullptr);
}

TEST_F(RawFileTest, DriveCoversTheDeviceAndReadsNothingWithoutItsImage) {
  EXPECT_EQ(drive.PartSectors, 64);
  EXPECT_EQ(drive.DriveKind(), static_cast<uint32_t>(dfRawSignatureDrive));
  EXPECT_EQ(drive.GetFileSystemName(), u"RawFS");
  ASSERT_TRUE(drive.RootDir && drive.SearchedDir && drive.OtherLostDir);
  // A new root has no child list at all rather than an empty one, so code that walks it must allow
  // for null.
  EXPECT_EQ(drive.RootDir->Children, nullptr);
  EXPECT_NE(drive.OtherLostDir->Children, nullptr);
  std::vector<uint8_t> sector(512);
  EXPECT_TRUE(drive.ReadSec(1, sector.data(), false, 2));
  // The same read succeeded just before, so its failure now is due to this flag alone.
  drive.Flags |= dfImageNotOpened;
  EXPECT_FALSE(drive.ReadSec(1, sector.data(), false, 2));
  EXPECT_FALSE(drive.FindLostData());
  ASSERT_EQ(shown.boxes.size(), 1u);
  EXPECT_EQ(shown.boxes[0].kind, MsgKind::Information);
}

}  // namespace
