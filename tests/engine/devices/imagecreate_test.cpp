// Writing sector images of devices: the round trip, the questions, the
// guards on the destination and how an unfinished image is reported.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <memory>

#include "core/statusdlg.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/devices/localdevice.h"
#include "engine/devices/sectorio.h"
#include "engine/diskio/pdiskio.h"
#include "tests/engine/devices/devicetestutil.h"
#include "tests/support/fakemainform.h"
#include "tests/support/fakesystree.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/testsupport.h"

namespace {

using devicetest::Bytes;
using devicetest::FaultyDevice;
using devicetest::ScopedDeviceOptions;
using testsupport::ScriptedPrompts;

// Members are built in this order and destroyed in reverse: scopedForm takes the address of form
// and so must come after it, and the folder outlives the rest. Every test gets new options, so a
// setting changed in one does not reach the next.
class ImageCreateTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  ScopedDeviceOptions options;
  testsupport::FakeMainForm form;
  testsupport::ScopedMainForm scopedForm{&form};
};

// The sectors [first, last] of a FaultyDevice, with the listed ones filled.
Bytes Expected(int64_t first, int64_t last, uint32_t bps, const std::set<int64_t>& filled = {}) {
  Bytes b;
  for (int64_t s = first; s <= last; ++s) {
    // A filled sector is all 0x20 bytes, the same value IsFilled looks for.
    const Bytes one = filled.count(s) ? Bytes(bps, 0x20) : devicetest::SectorBytes(s, bps);
    b.insert(b.end(), one.begin(), one.end());
  }
  return b;
}

TEST_F(ImageCreateTest, RoundTripOfAFileSystemImage) {
  if (!testsupport::HaveProgram("mkfs.vfat")) GTEST_SKIP() << "mkfs.vfat (dosfstools) is not installed";
  const std::string fixture = dir.File("fat.img");
  ASSERT_EQ(testsupport::Run({"mkfs.vfat", "-C", "-n", "FIXTURE", fixture, "2600"}), 0);  // 5200 sectors
  const Bytes source = testsupport::ReadFileBytes(fixture);
  TImageFileDevice dev;
  // With the sector size set beforehand, opening asks no questions, so this test needs no scripted
  // answers.
  dev.BytesPerSector = 512;
  ASSERT_TRUE(dev.OpenImageFile(fixture));

  const std::string whole = dir.File("whole.img");
  // The last sector is part of the range, hence TotalSec - 1 for the whole device.
  TImageReport r = TDevice::CreateImageFile(dev, whole, 0, dev.TotalSec - 1);
  EXPECT_TRUE(r.Complete());
  EXPECT_EQ(r.sectorsWritten, dev.TotalSec);
  EXPECT_EQ(r.sectorsFilled, 0);
  EXPECT_EQ(testsupport::ReadFileBytes(whole), source);
  // The image has mode 0600: its owner can read and write it, and nobody else has access.
  EXPECT_EQ(std::filesystem::status(whole).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // A range across two pieces of 2048 sectors.
  const std::string part = dir.File("part.img");
  // Both ends count, so this is 4200 - 100 + 1 = 4101 sectors. The slice of the source therefore
  // ends at sector 4201, and the dialog's progress ends at 4101.
  r = TDevice::CreateImageFile(dev, part, 100, 4200);
  EXPECT_TRUE(r.Complete());
  EXPECT_EQ(testsupport::ReadFileBytes(part), Bytes(source.begin() + 100 * 512, source.begin() + 4201 * 512));
  EXPECT_EQ(StatusDialog.Caption(), u"Creating image file");
  EXPECT_EQ(StatusDialog.Line(0), u"Please wait...");
  EXPECT_EQ(StatusDialog.Done(), 4101);
  EXPECT_FALSE(StatusDialog.Visible());
  EXPECT_TRUE(form.Enabled());
}

TEST_F(ImageCreateTest, SectorNumbersBeyondThirtyTwoBits) {
  // A device of 2^33 sectors takes no memory here, because its content is computed from the sector
  // number on each read.
  FaultyDevice dev(int64_t{1} << 33);
  // Cut to 32 bits, first would become 100, and the sector number in the first eight bytes of each
  // sector would give that away. The 2501 sectors exceed one piece of 2048, so the start of a
  // later piece is tested too.
  const int64_t first = (int64_t{1} << 32) + 100, last = first + 2500;
  const std::string out = dir.File("high.img");
  ASSERT_TRUE(TDevice::CreateImageFile(dev, out, first, last).Complete());
  EXPECT_EQ(testsupport::ReadFileBytes(out), Expected(first, last, 512));
}

TEST_F(ImageCreateTest, InvalidRanges) {
  FaultyDevice dev(100);
  // In turn: the end before the start, a negative start, and an end one past the last sector,
  // which is 99.
  for (auto [first, last] : {std::pair<int64_t, int64_t>{10, 9}, {-1, 5}, {0, 100}}) {
    EXPECT_EQ(TDevice::CreateImageFile(dev, dir.File("x.img"), first, last).result, TImageResult::InvalidRange);
    EXPECT_FALSE(std::filesystem::exists(dir.File("x.img")));
  }
}

TEST_F(ImageCreateTest, ExistingFiles) {
  FaultyDevice dev(100);
  const std::string out = dir.File("old.img");
  testsupport::WriteFileText(out, "keep me");
  {
    // Each block scripts its own prompts, so asked() starts empty and index 0 is the first
    // question of that block.
    ScriptedPrompts prompts;
    prompts.AnswerMessageBox(mrNo);
    EXPECT_EQ(TDevice::CreateImageFile(dev, out, 0, 9).result, TImageResult::NotOverwritten);
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0].text, u"Overwrite existing file " + std::u16string(out.begin(), out.end()) + u"?");
    EXPECT_EQ(testsupport::ReadFileBytes(out), Bytes({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
  }
  {
    ScriptedPrompts prompts;
    prompts.AnswerMessageBox(mrYes);
    // Ten sectors, 5120 bytes, replace the old text completely.
    EXPECT_TRUE(TDevice::CreateImageFile(dev, out, 0, 9).Complete());
    EXPECT_EQ(testsupport::ReadFileBytes(out), Expected(0, 9, 512));
  }
  // A link is not followed and a FIFO not written, even when the user agrees.
  const std::string target = dir.File("target.txt"), link = dir.File("link.img"), fifo = dir.File("fifo.img");
  testsupport::WriteFileText(target, "target");
  std::filesystem::create_symlink(target, link);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for writing normally waits for a reader, and there is none, so this loop would
  // hang if the destination were opened that way before its type was checked.
  for (const std::string& path : {link, fifo}) {
    ScriptedPrompts prompts;
    prompts.AnswerMessageBox(mrYes);
    EXPECT_EQ(TDevice::CreateImageFile(dev, path, 0, 9).result, TImageResult::Refused) << path;
  }
  // The link was neither written through nor replaced by a new file.
  EXPECT_EQ(testsupport::ReadFileBytes(target), Bytes({'t', 'a', 'r', 'g', 'e', 't'}));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST_F(ImageCreateTest, TheSourceImageIsNeverTheDestination) {
  const std::string path = dir.File("source.img");
  testsupport::WriteFileBytes(path, Expected(0, 99, 512));
  TImageFileDevice dev;
  dev.BytesPerSector = 512;
  ASSERT_TRUE(dev.OpenImageFile(path));
  ScriptedPrompts prompts;
  prompts.AnswerMessageBox(mrOk);
  EXPECT_EQ(TDevice::CreateImageFile(dev, path, 0, 9).result, TImageResult::Refused);
  // The refusal is the first box even though the file exists, so it comes before the overwrite
  // question.
  EXPECT_EQ(prompts.asked()[0].text, u"Cannot save on the same drive!");
  const std::string alias = dir.File("alias.img");
  // A hard link is the same file under another name; comparing paths would not notice it.
  std::filesystem::create_hard_link(path, alias);
  prompts.AnswerMessageBox(mrOk);
  EXPECT_EQ(TDevice::CreateImageFile(dev, alias, 0, 9).result, TImageResult::Refused);
  EXPECT_EQ(testsupport::ReadFileBytes(path), Expected(0, 99, 512));
}

TEST_F(ImageCreateTest, UnreadableSectors) {
  // With this off, an unreadable sector leads to the retry question that both blocks below answer.
  options.ignoreAllErrors = false;
  FaultyDevice dev(5000);
  // Sector 3000 lies in the second piece, sectors 2048 to 4095.
  dev.bad = {3000};
  const std::string out = dir.File("bad.img");
  {
    ScriptedPrompts prompts;
    // Ignore fills the sector and goes on. The image keeps its full length, so every later sector
    // stays at its proper offset.
    prompts.AnswerRetry(raIgnore);
    const TImageReport r = TDevice::CreateImageFile(dev, out, 0, 4999);
    EXPECT_TRUE(r.Complete());
    EXPECT_EQ(r.sectorsFilled, 1);
    EXPECT_EQ(testsupport::ReadFileBytes(out), Expected(0, 4999, 512, {3000}));
    ASSERT_EQ(dev.BadSectors.size(), 1u);
  }
  std::filesystem::remove(out);
  dev.ClearBadSectors();  // else the known range is skipped without asking
  {
    // Abort ends the image: it holds the pieces before and is not complete.
    ScriptedPrompts prompts;
    prompts.AnswerRetry(raAbort);
    const TImageReport r = TDevice::CreateImageFile(dev, out, 0, 4999);
    EXPECT_EQ(r.result, TImageResult::Aborted);
    // The piece with the bad sector is dropped whole: sectors 2048 to 2999 are readable but not in
    // the image either.
    EXPECT_EQ(r.sectorsWritten, 2048);
    EXPECT_EQ(testsupport::ReadFileBytes(out), Expected(0, 2047, 512));
  }
}

// A main window whose message pump presses the progress dialog's Cancel.
class CancellingForm : public testsupport::FakeMainForm {
 public:
  void ProcessMessages() override {
    // The base call keeps pumps rising, which the test checks at the end.
    FakeMainForm::ProcessMessages();
    StatusDialog.CancelBtnClick();
  }
};

TEST_F(ImageCreateTest, CancelKeepsWhatWasWrittenAndSaysSo) {
  CancellingForm cancelling;
  // Takes the place of the fixture's form for this test, so the pump that cancels is the one that
  // runs.
  testsupport::ScopedMainForm scoped(&cancelling);
  FaultyDevice dev(10000);
  const std::string out = dir.File("cancel.img");
  const TImageReport r = TDevice::CreateImageFile(dev, out, 0, 9999);
  EXPECT_EQ(r.result, TImageResult::Cancelled);
  EXPECT_FALSE(r.Complete());
  // Cancel takes effect between pieces: the first one is written in full and the remaining 7952
  // sectors are not.
  EXPECT_EQ(r.sectorsWritten, 2048);
  EXPECT_EQ(testsupport::ReadFileBytes(out), Expected(0, 2047, 512));
  // Cancel is pressed only from the pump, so this confirms where the cancelled result came from.
  EXPECT_GT(cancelling.pumps, 0);
}

// The file-size limit makes the second piece's write fail with EFBIG.
TEST_F(ImageCreateTest, AFailedWriteIsReportedOnce) {
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  if (old.rlim_max != RLIM_INFINITY && old.rlim_max < (3u << 20)) GTEST_SKIP() << "file-size limit too low";
  // By default SIGXFSZ ends the process; when it is ignored, the write returns an error instead.
  const auto previous = ::signal(SIGXFSZ, SIG_IGN);
  // Starts from the old values so that only the soft limit changes. A lowered hard limit could not
  // be raised again without privileges.
  struct rlimit low = old;
  // The first piece is 2048 * 512 bytes, exactly 1 MiB, and fits. Only 1000 bytes of the second
  // fit, so a write can come back short before one fails.
  low.rlim_cur = (1u << 20) + 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
  FaultyDevice dev(8192);
  const std::string out = dir.File("limited.img");
  ScriptedPrompts prompts;
  prompts.AnswerMessageBox(mrOk);
  // The limit and the signal handler are put back straight after this call, before any check can
  // leave the test.
  const TImageReport r = TDevice::CreateImageFile(dev, out, 0, 8191);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, previous);
  EXPECT_EQ(r.result, TImageResult::WriteFailed);
  // Bytes of a piece that was only partly written are not counted.
  EXPECT_EQ(r.sectorsWritten, 2048);
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0].text, u"Error writing to file " + std::u16string(out.begin(), out.end()));
}

// A physical disk whose partition holds the test's temporary folder: the
// fake sysfs gives the partition the folder's device number.
class SameDiskTest : public ImageCreateTest {
 protected:
  // The tree is finished before TPDiskIO is made from it, so the changed device number is in place
  // whenever it is read.
  void SetUp() override {
    tree.AddDevice("sda", 8 << 20);
    tree.AddPartition("sda", 1, 2048, 8192);
    tree.AddDevice("sdb", 8 << 20);
    struct stat st {};
    ASSERT_EQ(::stat(dir.Path().c_str(), &st), 0);
    // A sysfs dev file holds "major:minor" and a newline.
    testsupport::WriteFileText(tree.Roots().sys + "/block/sda/sda1/dev",
                               std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)) + "\n");
    io = std::make_unique<TPDiskIO>(tree.Roots());
    PDiskIO = io.get();
  }
  // Runs before the members are destroyed, so the global pointer is cleared while io still exists.
  void TearDown() override { PDiskIO = nullptr; }
  // Number 128 is sda and 129 is sdb. The 16384 sectors match the 8 MiB given to AddDevice:
  // 8388608 / 512.
  std::unique_ptr<TLocalDevice> Disk(uint32_t number) {
    auto d = std::make_unique<TLocalDevice>();
    d->Kind = ldPhysicalDisk;
    d->DriveNumber = number;
    d->TotalSec = 16384;
    return d;
  }
  // Uses dir, which is ready by now because the base class is built first.
  testsupport::FakeSystemTree tree{dir.File("root")};
  std::unique_ptr<TPDiskIO> io;
};

TEST_F(SameDiskTest, ImagesAreNotWrittenToTheDiskBeingImaged) {
  auto sda = Disk(128), sdb = Disk(129);
  EXPECT_EQ(sda->BlockDeviceName(), "sda");
  const std::string out = dir.File("disk.img");
  ScriptedPrompts prompts;
  prompts.AnswerMessageBox(mrOk);
  // The folder's device number belongs to the partition sda1, while the device being imaged is the
  // whole disk, so the two have to be matched through the partition's parent.
  EXPECT_EQ(TDevice::CreateImageFile(*sda, out, 0, 99).result, TImageResult::Refused);
  EXPECT_EQ(prompts.asked()[0].text, u"Cannot save on the same drive!");
  EXPECT_FALSE(std::filesystem::exists(out));

  // The same folder is accepted when the source is the other disk, so the refusal depends on the
  // source and not on the folder.
  EXPECT_TRUE(TDevice::CreateImageFile(*sdb, dir.File("other.img"), 0, 99).Complete());
  options.allowSavingOnSameDevice = true;
  EXPECT_TRUE(TDevice::CreateImageFile(*sda, dir.File("allowed.img"), 0, 99).Complete());
}

}  // namespace
