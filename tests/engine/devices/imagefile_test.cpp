// Opening sector images as devices.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/devices/imagefiledevice.h"
#include "tests/engine/devices/devicetestutil.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/testsupport.h"

namespace {

using devicetest::Bytes;
using testsupport::PromptKind;
using testsupport::ScriptedPrompts;

// An image whose first sector carries the boot signature and begins with
// first0.
Bytes BootImage(size_t bytes, uint8_t first0) {
  // The size must be at least 512, since bytes 510 and 511 are set without a check. The filler
  // varies with the offset, and the three fixed bytes are written over it.
  Bytes b(bytes);
  for (size_t i = 0; i < bytes; ++i) b[i] = static_cast<uint8_t>(i * 13 + 5);
  b[0] = first0;
  b[510] = 0x55;
  b[511] = 0xAA;
  return b;
}

// Each test gets its own folder and its own registered options, so images and settings do not
// carry over.
class ImageFileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const Bytes& data) {
    const std::string path = dir.File(name);
    testsupport::WriteFileBytes(path, data);
    return path;
  }
  testsupport::TempDir dir;
  devicetest::ScopedDeviceOptions options;
};

TEST_F(ImageFileTest, GuessFromTheFirstSector) {
  // Both images have the signature and differ only in byte 0, so that byte alone decides between
  // the two answers.
  EXPECT_STREQ(GuessImageLayout(BootImage(2048, 0xEB).data(), 2048), "Image has no partition table");
  EXPECT_STREQ(GuessImageLayout(BootImage(2048, 0x33).data(), 2048), "Image is using partition table");
  Bytes none = BootImage(2048, 0xEB);
  none[511] = 0;
  EXPECT_STREQ(GuessImageLayout(none.data(), 2048), "Invalid image");
  // The signature is in the buffer but past the 300 bytes announced, so the length has to be
  // respected.
  EXPECT_STREQ(GuessImageLayout(BootImage(2048, 0xEB).data(), 300), "Invalid image");
}

TEST_F(ImageFileTest, OpeningANewImageAsksBothQuestions) {
  // 64 sectors of 2048 bytes and 100 bytes more, 131172 in all.
  const std::string path = Write("floppy.img", BootImage(64 * 2048 + 100, 0xEB));
  ScriptedPrompts prompts;
  // The sector size is asked first and the partition table second; the checks on asked() below
  // depend on that order.
  prompts.AnswerNumber(u"2048");
  prompts.AnswerMessageBox(mrNo);
  TImageFileDevice dev;
  // Zero means that the sector size is not known yet, which is why opening asks for it.
  EXPECT_EQ(dev.BytesPerSector, 0);
  ASSERT_TRUE(dev.OpenImageFile(path));
  ASSERT_EQ(prompts.asked().size(), 2u);
  EXPECT_EQ(prompts.asked()[0].caption, u"Define sector size");
  EXPECT_EQ(prompts.asked()[0].text, u"Enter sector size of image in bytes (usually 512)");
  EXPECT_EQ(prompts.asked()[1].caption, u"");
  EXPECT_EQ(prompts.asked()[1].text,
            u"Does this media have a partition table? (Floppy disk images and logical disk images do not have "
            u"one)\r\n\r\nDetected by program: Image has no partition table");
  EXPECT_EQ(dev.BytesPerSector, 2048);
  EXPECT_EQ(dev.TotalSec, 64);  // the tail shorter than a sector is not addressable
  // The answer No leaves ifPartitionTable out; SectorSizeAnswers shows the flag added after Yes.
  EXPECT_EQ(dev.InfoFlags, ifImageFile);
  EXPECT_EQ(dev.DeviceType, dtRemovable);
  EXPECT_EQ(dev.SectorsPerTrack, 1u);
  EXPECT_EQ(dev.Cylinders, 1u);
  EXPECT_EQ(dev.ReadAheadCount, 0u);
  // The shown name has only the file's name, while ImagePath keeps the full path.
  EXPECT_EQ(dev.Name, u"Image file: floppy.img");
  EXPECT_EQ(dev.ImagePath, path);
  EXPECT_GE(dev.ImageHandle(), 0);
}

// Enter answers the partition-table question with what was detected.
TEST_F(ImageFileTest, PartitionTableQuestionDefaultsToTheGuess) {
  // Same first byte as the "volume" case but a broken signature, so the first byte does not count
  // without the signature.
  Bytes invalid = BootImage(4096, 0xEB);
  invalid[510] = 0;
  const struct {
    const char* name;
    Bytes bytes;
    const char16_t* guess;
    bool defaultNo;
  } cases[] = {{"volume", BootImage(4096, 0xEB), u"Image has no partition table", true},
               {"disk", BootImage(4096, 0x33), u"Image is using partition table", false},
               {"invalid", invalid, u"Invalid image", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(std::string(c.name) + ".img", c.bytes);
    ScriptedPrompts prompts;
    prompts.AnswerNumber(u"512");
    // The answer is the same in all three cases, because the test looks at how the question was
    // put and not at what follows from it.
    prompts.AnswerMessageBox(mrNo);
    TImageFileDevice dev;
    ASSERT_TRUE(dev.OpenImageFile(path));
    ASSERT_EQ(prompts.asked().size(), 2u);
    const std::u16string& text = prompts.asked()[1].text;
    // The guess ends the text, so the last colon and space mark where it begins.
    EXPECT_EQ(text.substr(text.rfind(u": ") + 2), c.guess);
    // Yes is the default only when a partition table was detected; an invalid image defaults to No
    // like a volume.
    EXPECT_EQ((prompts.asked()[1].buttons & mbDefaultNo) != 0, c.defaultNo);
    EXPECT_EQ(prompts.asked()[1].buttons & (mbYes | mbNo), unsigned{mbYes | mbNo});
  }
}

TEST_F(ImageFileTest, SectorSizeAnswers) {
  struct Case {
    const char* typed;  // nullptr: Cancel
    // The size expected after the answer. Cancel, text that is no number and the sizes 1000, 8192
    // and 256 all fall back to 512, and opening still succeeds.
    uint16_t bytes;
  } cases[] = {{"4096", 4096}, {"1024", 1024}, {nullptr, 512}, {"1000", 512}, {"8192", 512}, {"256", 512}, {"x", 512}};
  // 16384 bytes are a whole number of sectors for all the powers of two tried, even two of 8192,
  // so a fallback to 512 is not due to the file's length.
  const std::string path = Write("disk.img", BootImage(16384, 0x33));
  for (const auto& c : cases) {
    ScriptedPrompts prompts;
    if (c.typed)
      prompts.AnswerNumber(std::u16string(c.typed, c.typed + std::strlen(c.typed)));
    else
      prompts.AnswerCancel(PromptKind::InputNumber);
    prompts.AnswerMessageBox(mrYes);
    TImageFileDevice dev;
    ASSERT_TRUE(dev.OpenImageFile(path)) << (c.typed ? c.typed : "cancel");
    EXPECT_EQ(dev.BytesPerSector, c.bytes) << (c.typed ? c.typed : "cancel");
    EXPECT_EQ(dev.InfoFlags, ifImageFile | ifPartitionTable);
    EXPECT_EQ(prompts.asked()[1].text.substr(prompts.asked()[1].text.rfind(u':') + 2), u"Image is using partition table");
  }
}

TEST_F(ImageFileTest, AKnownSectorSizeAsksNothing) {
  const std::string path = Write("small.img", Bytes(1000, 7));
  ScriptedPrompts prompts;  // any question fails the test
  TImageFileDevice dev;
  dev.BytesPerSector = 512;
  ASSERT_TRUE(dev.OpenImageFile(path));
  EXPECT_EQ(dev.TotalSec, 1);  // 1000 bytes: one whole sector
  // Room for two sectors, so the two-sector read below fails because of the image and not the
  // buffer.
  Bytes out(1024);
  EXPECT_TRUE(dev.ReadRaw(1, out.data(), 0));
  EXPECT_EQ(out[0], 7);
  EXPECT_FALSE(dev.ReadRaw(1, out.data(), 1));  // a partial sector
  // The first sector is whole and the second is not; the request fails as one.
  EXPECT_FALSE(dev.ReadRaw(2, out.data(), 0));
  // This sector number times 512 does not fit in 64 bits and would wrap to -512, so the range has
  // to be checked without relying on that product.
  EXPECT_FALSE(dev.ReadRaw(1, out.data(), INT64_MAX / 2));
}

TEST_F(ImageFileTest, OnlyRegularFilesOpen) {
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(dir.File("folder"));
  // A FIFO, a folder, a character device and a missing path. Opening a FIFO for reading can wait
  // for a writer, so the loop also shows that opening does not hang.
  for (const std::string& path : {fifo, dir.File("folder"), std::string("/dev/null"), dir.File("missing")}) {
    // Nothing is scripted and the sector size is unknown, so each path must be turned down before
    // the first question.
    ScriptedPrompts prompts;
    TImageFileDevice dev;
    EXPECT_FALSE(dev.OpenImageFile(path)) << path;
    EXPECT_EQ(dev.ImageHandle(), -1) << path;
  }
}

TEST_F(ImageFileTest, ReadsThroughTheDeviceWithSixtyFourBitOffsets) {
  // A sparse image reaching past 2^32 sectors of 512 bytes.
  const std::string path = dir.File("sparse.img");
  { std::ofstream(path).put('\0'); }
  // 2^32 sectors are 2 TiB; the extra 4096 bytes add eight sectors, numbers 2^32 to 2^32 + 7.
  const uint64_t bytes = (uint64_t{1} << 32) * 512 + 4096;
  std::error_code ec;
  std::filesystem::resize_file(path, bytes, ec);
  if (ec) GTEST_SKIP() << "the temporary folder cannot hold a 2 TiB sparse file: " << ec.message();
  {
    // Opened for reading as well, because output mode alone would truncate the file to nothing.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    // The text goes to the start of sector 2^32 + 1.
    f.seekp(static_cast<std::streamoff>((uint64_t{1} << 32) * 512 + 512));
    f.write("ABCD", 4);
  }
  TImageFileDevice dev;
  dev.BytesPerSector = 512;
  ASSERT_TRUE(dev.OpenImageFile(path));
  EXPECT_EQ(dev.TotalSec, (int64_t{1} << 32) + 8);
  Bytes out(1024);
  // Reads sectors 2^32 and 2^32 + 1, so the text is expected at byte 512 of the buffer. A number
  // cut to 32 bits would read sectors 0 and 1, which hold only zeros.
  ASSERT_TRUE(dev.ReadSec(2, out.data(), false, int64_t{1} << 32));
  EXPECT_EQ(std::string(out.begin() + 512, out.begin() + 516), "ABCD");
}

}  // namespace
