// End detection of saved camera files: each file is saved with random filler
// behind its true end, as a found file is, and must be shortened to that end;
// files saved too short and damaged files stay as they are.
#include "engine/rawscan/imagedetection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/engine/rawscan/support/camerafiles.h"
#include "tests/engine/rawscan/support/placedimage.h"
#include "tests/engine/rawscan/support/tiffbuilder.h"
#include "tests/support/fakemsgbox.h"
#include "tests/support/logcapture.h"
#include "tests/support/testsupport.h"

namespace {

using rawscantest::Crw;
using rawscantest::Raf;
using rawscantest::TiffBuilder;
using rawscantest::X3f;
using Entry = TiffBuilder::Entry;

using rawscantest::RandomBytes;

std::vector<uint8_t> WithImageFiller(std::vector<uint8_t> data, size_t filler) {
  const std::vector<uint8_t> tail = RandomBytes(filler, 11);
  data.insert(data.end(), tail.begin(), tail.end());
  return data;
}

// Runs the end detection over the saved file at path through a descriptor
// open for reading and writing, as a save holds it.
void Finish(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  TImageDetection().finishFile(fd, path);
  ::close(fd);
}

// Saves bytes under name in a temporary folder, runs the end detection and
// returns the file's size afterwards.
int64_t FinishedSize(const std::vector<uint8_t>& bytes, const std::string& name) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.File(name), bytes);
  Finish(dir.File(name));
  return static_cast<int64_t>(std::filesystem::file_size(dir.File(name)));
}

int64_t TiffEnd(std::vector<uint8_t> bytes) {
  TMemoryStream stream(std::move(bytes));
  TImageDetection detection;
  detection.ParseTiff(stream);
  return detection.TrueEnd;
}

// IFD0 at 100 with three strips whose offsets and counts stand at 200 and 220.
TiffBuilder ThreeStrips(size_t size, bool bigEndian) {
  TiffBuilder t(size, bigEndian);
  t.SetFirstIfd(100);
  t.WriteIfd(100, {{0x100, 3, 1, 10}, {0x111, 4, 3, 200}, {0x117, 4, 3, 220}});
  t.PutLongs(200, {8, 20000, 12000});
  t.PutLongs(220, {4000, 5000, 6000});
  return t;
}

TEST(ImageDetectionTest, TiffEndsAfterItsLastStrip) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    const TiffBuilder t = ThreeStrips(30000, big);
    EXPECT_EQ(FinishedSize(t.bytes, "sector 100.TIF"), 25000);
  }
}

TEST(ImageDetectionTest, OnlyUpperCaseTifIsParsed) {
  const TiffBuilder t = ThreeStrips(30000, false);
  EXPECT_EQ(FinishedSize(t.bytes, "sector 100.tif"), 30000);
  EXPECT_EQ(FinishedSize(t.bytes, "sector 100.TIFF"), 30000);
}

TEST(ImageDetectionTest, FileSavedTooShortIsNotPadded) {
  TiffBuilder t = ThreeStrips(24000, false);
  EXPECT_EQ(TiffEnd(t.bytes), 25000);
  EXPECT_EQ(FinishedSize(t.bytes, "a.TIF"), 24000);
}

TEST(ImageDetectionTest, LibtiffFilesLoseOnlyTheFiller) {
  if (!testsupport::HaveProgram("tiffcp") || !testsupport::HaveProgram("convert"))
    GTEST_SKIP() << "libtiff-tools or imagemagick missing";
  testsupport::TempDir dir;
  const std::string plain = dir.File("plain.tif");
  ASSERT_EQ(testsupport::Run({"convert", "-size", "64x48", "gradient:red-blue", "-compress", "none", plain}), 0);
  ASSERT_EQ(testsupport::Run({"convert", "-size", "40x30", "plasma:fractal", "-compress", "lzw", dir.File("lzw.tif")}), 0);
  ASSERT_EQ(testsupport::Run({"tiffcp", "-B", plain, dir.File("big.tif")}), 0);
  ASSERT_EQ(testsupport::Run({"tiffcp", "-t", "-w", "16", "-l", "16", plain, dir.File("tiled.tif")}), 0);
  ASSERT_EQ(testsupport::Run({"convert", plain, dir.File("lzw.tif"), plain, dir.File("pages.tif")}), 0);
  for (const char* name : {"plain.tif", "lzw.tif", "big.tif", "tiled.tif", "pages.tif"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> tiff = testsupport::ReadFileBytes(dir.File(name));
    ASSERT_GT(tiff.size(), 100u);
    testsupport::WriteFileBytes(dir.File("found.TIF"), WithImageFiller(tiff, 40000));
    Finish(dir.File("found.TIF"));
    // libtiff writes its directory last; the file comes back whole.
    EXPECT_EQ(testsupport::ReadFileBytes(dir.File("found.TIF")), tiff);
  }
}

TEST(ImageDetectionTest, WalksThatMissPartsLeaveTheEndUnknown) {
  // Five IFDs in a chain, each with one strip: the walk stops after four.
  TiffBuilder five(60000);
  five.SetFirstIfd(100);
  for (uint32_t i = 0; i < 5; ++i)
    five.WriteIfd(100 + 100 * i, {{0x111, 4, 1, 1000 + 10000 * i}, {0x117, 4, 1, 9000}}, i < 4 ? 200 + 100 * i : 0);
  EXPECT_EQ(TiffEnd(five.bytes), -1);
  TiffBuilder four = five;
  four.WriteIfd(400, {{0x111, 4, 1, 31000}, {0x117, 4, 1, 9000}}, 0);
  EXPECT_EQ(TiffEnd(four.bytes), 40000);

  // Three SubIFDs: only two are walked.
  TiffBuilder subs(60000);
  subs.SetFirstIfd(100);
  subs.WriteIfd(100, {{0x111, 4, 1, 1000}, {0x117, 4, 1, 1000}, {0x14A, 4, 3, 300}});
  subs.PutLongs(300, {400, 500, 600});
  for (uint32_t i = 0; i < 3; ++i) subs.WriteIfd(400 + 100 * i, {{0x111, 4, 1, 10000 * (i + 1)}, {0x117, 4, 1, 100}});
  EXPECT_EQ(TiffEnd(subs.bytes), -1);
  subs.Put32(100 + 2 + 24 + 4, 2);  // the SubIFDs entry's count
  EXPECT_EQ(TiffEnd(subs.bytes), 20100);
}

TEST(ImageDetectionTest, DamagedTiffsGiveNoEnd) {
  struct Case {
    const char* what;
    void (*damage)(TiffBuilder*);
    int64_t end;
  } cases[] = {
      {"intact", [](TiffBuilder*) {}, 25000},
      {"IFD chain looping to itself", [](TiffBuilder* t) { t->Put32(100 + 2 + 36, 100); }, 25000},
      {"IFD outside the file", [](TiffBuilder* t) { t->SetFirstIfd(0x7FFFFFF0); }, -1},
      {"entry count past the end", [](TiffBuilder* t) { t->Put16(100, 0xFFFF); }, -1},
      {"strip array outside the file", [](TiffBuilder* t) { t->Put32(100 + 2 + 12 + 8, 0xFFFFFF00); }, -1},
      {"huge strip count", [](TiffBuilder* t) { t->Put32(100 + 2 + 12 + 4, 0x40000000); }, -1},
      {"no strips", [](TiffBuilder* t) { t->Put16(100, 1); }, -1},
      {"byte counts without offsets", [](TiffBuilder* t) { t->Put16(100 + 2 + 12, 0x0110); }, -1},
      {"wrong version", [](TiffBuilder* t) { t->Put16(2, 43); }, -1},
      {"wrong byte order", [](TiffBuilder* t) { t->bytes[0] = 'X'; }, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TiffBuilder t = ThreeStrips(30000, false);
    c.damage(&t);
    EXPECT_EQ(TiffEnd(t.bytes), c.end);
  }
}

TEST(ImageDetectionTest, RepeatedArraysExhaustTheReadBudget) {
  // 200 entries naming the same array of 10,000 strip offsets: 2 million
  // values, more than one walk reads.
  TiffBuilder t(100000);
  t.SetFirstIfd(8);
  t.WriteIfd(8, std::vector<Entry>(200, Entry{0x111, 4, 10000, 50000}));
  EXPECT_EQ(TiffEnd(t.bytes), -1);
}

TEST(ImageDetectionTest, MakerNoteJpegEndIsFoundAcrossReadChunks) {
  const uint32_t jpegAt = 2000;
  for (uint32_t k : {100u, 65533u, 65534u, 65535u, 65536u}) {
    SCOPED_TRACE(k);
    const TiffBuilder t = rawscantest::MakerNoteJpegTiff(jpegAt + 70000, jpegAt, jpegAt + k);
    EXPECT_EQ(TiffEnd(t.bytes), jpegAt + k + 3);
  }
}

TEST(ImageDetectionTest, JpegEndSearch) {
  struct Case {
    std::vector<uint8_t> data;
    int64_t end;
  };
  std::vector<uint8_t> tailMarker(1000, 0x22);
  tailMarker.push_back(0xFF);
  tailMarker.push_back(0xD9);
  const Case cases[] = {
      {{0xFF, 0xD8, 0x01, 0xFF, 0xD9, 0x00, 0x07}, 6},
      {{0xFF, 0xD8, 0x01, 0xFF, 0xD9, 0x07, 0x00}, -1},
      {tailMarker, static_cast<int64_t>(tailMarker.size())},
      {{}, -1},
  };
  for (const Case& c : cases) {
    TMemoryStream s(c.data);
    EXPECT_EQ(TImageDetection::FindJpegEnd(s, 0), c.end);
  }
}

TEST(ImageDetectionTest, CameraFilesEndAtTheirDirectories) {
  const std::vector<uint8_t> crw = Crw(5000, 3);
  EXPECT_EQ(FinishedSize(WithImageFiller(crw, 60000), "sector 7.CRW"), static_cast<int64_t>(crw.size()));
  const std::vector<uint8_t> x3f = X3f(9000, 4);
  EXPECT_EQ(FinishedSize(WithImageFiller(x3f, 60000), "sector 7.X3F"), static_cast<int64_t>(x3f.size()));
  EXPECT_EQ(FinishedSize(Raf(8000, 2000, 3000), "sector 7.RAF"), 5000);
}

TEST(ImageDetectionTest, CameraFilesSavedShortStayAsTheyAre) {
  const std::vector<uint8_t> crw = Crw(5000, 3);
  EXPECT_EQ(FinishedSize(std::vector<uint8_t>(crw.begin(), crw.end() - 1), "a.CRW"), static_cast<int64_t>(crw.size()) - 1);
  // The RAF header names an end beyond the saved data: no padding.
  EXPECT_EQ(FinishedSize(Raf(4000, 2000, 3000), "a.RAF"), 4000);
  std::vector<uint8_t> notRaf = Raf(8000, 2000, 3000);
  notRaf[0] = 'X';
  EXPECT_EQ(FinishedSize(notRaf, "a.RAF"), 8000);
}

TEST(ImageDetectionTest, UnopenableFileShowsTheRulesMessage) {
  testsupport::LogCapture log;
  testsupport::RecordingMessageBox shown;
  TImageDetection detection;
  detection.finishFile(-1, "/nonexistent/folder/sector 1.CRW");
  detection.finishFile(-1, "/nonexistent/folder/sector 1.JPG");
  ASSERT_EQ(shown.boxes.size(), 1u);
  EXPECT_EQ(shown.boxes[0].text, "Error opening crw-file /nonexistent/folder/sector 1.CRW");
}

TEST(ImageDetectionTest, ShortensTheOpenFileNeverWhatThePathNamesNow) {
  // After the save wrote the file, its name is taken by a link to another
  // file: the detection works on the saved file only.
  testsupport::TempDir dir;
  const TiffBuilder t = ThreeStrips(30000, false);
  const std::string path = dir.File("sector 100.TIF");
  testsupport::WriteFileBytes(path, t.bytes);
  testsupport::WriteFileBytes(dir.File("victim.TIF"), t.bytes);
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::rename(path.c_str(), dir.File("saved.TIF").c_str()), 0);
  ASSERT_EQ(::symlink(dir.File("victim.TIF").c_str(), path.c_str()), 0);
  TImageDetection().finishFile(fd, path);
  ::close(fd);
  EXPECT_EQ(std::filesystem::file_size(dir.File("saved.TIF")), 25000u);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("victim.TIF")), t.bytes);
}

}  // namespace
