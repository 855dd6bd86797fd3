// The rprobe scan command over an image built here: files made by outside
// tools placed at known offsets over random filler, scanned with 512- and
// 4096-byte sectors; its lines name each placed file and nothing else, and
// the saved files hold the placed bytes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/rawscan/support/documentfixtures.h"
#include "tests/engine/rawscan/support/mediafixtures.h"
#include "tests/engine/rawscan/support/placedimage.h"
#include "tests/support/testsupport.h"

namespace {

// One file placed in the image, with what the scan is expected to report for it. A row's position
// in the list matters too, because results are matched to rows by index.
struct PlacedFile {
  size_t offset;
  std::string extension;
  std::string savedName;  // for a sector size of 512; "%" stands for the start sector
  std::vector<uint8_t> bytes;
  bool exact;  // the scan finds the file's end
};

// One output line of the scan, split into its five tab-separated fields. The start is counted in
// sectors of the size the scan was run with, while the size is in bytes.
struct FoundLine {
  int64_t start = 0;
  std::string extension;
  int64_t size = 0;
  std::string name;
  std::string saved;
};

// Built on getline, so a trailing separator adds no empty field and an empty string gives no
// fields: "a\tb\t" yields two. A scan line whose last field is empty therefore comes out one field
// short and is reported by ParseLines.
std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
  return fields;
}

// A line without exactly five fields is recorded as a failure and dropped, so the remaining lines
// can still be compared. EXPECT is used because the ASSERT macros return without a value and
// cannot stand in a function that returns one.
std::vector<FoundLine> ParseLines(const std::string& out) {
  std::vector<FoundLine> lines;
  for (const std::string& line : Split(out, '\n')) {
    const std::vector<std::string> f = Split(line, '\t');
    EXPECT_EQ(f.size(), 5u) << line;
    if (f.size() != 5) continue;
    lines.push_back({std::stoll(f[0]), f[1], std::stoll(f[2]), f[3], f[4]});
  }
  return lines;
}

// The start depends on the sector size, so the name does too: the BMP at byte 32768 is "sector
// 64.BMP" with 512-byte sectors and "sector 8.BMP" with 4096-byte ones. A name without "%", such
// as a song title, stays the same for both.
std::string NameFor(const PlacedFile& p, int64_t start) {
  std::string name = p.savedName;
  const size_t at = name.find('%');
  if (at != std::string::npos) name.replace(at, 1, std::to_string(start));
  return name;
}

class RprobeScanTest : public ::testing::Test {
 protected:
  // Builds a new image for each test. A skip raised here also keeps the test body from running, so
  // the tests can rely on a complete image.
  void SetUp() override {
    if (!testsupport::HaveProgram("convert")) GTEST_SKIP() << "imagemagick is not installed";
    const std::vector<uint8_t> mp3 = rawscantest::LameMp3("Placed Tone");
    if (mp3.empty()) GTEST_SKIP() << "lame is not installed";
    ASSERT_EQ(testsupport::Run({"convert", "-size", "30x20", "gradient:red-blue", "BMP3:" + dir.File("a.bmp")}), 0);
    ASSERT_EQ(testsupport::Run({"convert", "-size", "40x30", "plasma:fractal", dir.File("b.png")}), 0);
    const std::vector<uint8_t> tagged = rawscantest::LameMp3WithId3v2("Tagged Tone");
    const std::string html = "<!DOCTYPE html>\n<html><head><title>t</title></head><body><p>placed</p></body></html>\n";
    // Offsets are multiples of 4096, so every file starts a sector of either size.
    placed = {
        {8 * 4096, "BMP", "sector %.BMP", testsupport::ReadFileBytes(dir.File("a.bmp")), true},
        {24 * 4096, "ZIP", "sector %.ZIP", rawscantest::PythonZip({"a.txt", "b.txt"}), true},
        {40 * 4096, "DOCX", "sector %.DOCX", rawscantest::PythonZip(rawscantest::OfficeNames(12)), true},
        {56 * 4096, "MP3", "Placed Tone.MP3", mp3, true},
        {72 * 4096, "PNG", "sector %.PNG", testsupport::ReadFileBytes(dir.File("b.png")), true},
        {88 * 4096, "HTM", "sector %.HTM", std::vector<uint8_t>(html.begin(), html.end()), true},
        {104 * 4096, "JPG", "sector %.JPG", rawscantest::BaselineJpeg(), true},
        {120 * 4096, "JPG", "sector %.JPG", rawscantest::JpegWithThumbnail(), true},
        {136 * 4096, "GIF", "sector %.GIF", rawscantest::AnimatedGif(), true},
        {152 * 4096, "PDF", "sector %.PDF", rawscantest::UpdatedPdf(), true},
        // The file starts at its ID3 version 2 tag, sectors before its frames.
        {168 * 4096, "MP3", "Tagged Tone.MP3", tagged, true},
    };
    // Catches a fixture maker that failed without skipping the test. An empty file would leave
    // plain filler at its offset, and the scan would then seem to have missed it.
    for (const PlacedFile& p : placed) ASSERT_FALSE(p.bytes.empty()) << p.extension;
    std::vector<uint8_t> image = rawscantest::QuietFiller(184 * 8, 17);
    // The offsets are 16 * 4096 = 65536 bytes apart, so a fixture has to stay below that length or
    // it runs into the next one.
    for (const PlacedFile& p : placed) rawscantest::Place(image, p.offset, p.bytes);
    testsupport::WriteFileBytes(dir.File("disk.img"), image);
  }

  // Runs the scan with saving into a new folder; returns its lines.
  std::vector<FoundLine> Scan(int sectorSize, const std::string& saveDir) {
    std::string out;
    EXPECT_EQ(testsupport::Run({testsupport::RprobeTool(), "scan", dir.File("disk.img"), "--sector-size",
                                std::to_string(sectorSize), "--save", saveDir, "--mpeg-audio"},
                               &out),
              0)
        << out;
    return ParseLines(out);
  }

  testsupport::TempDir dir;
  // Kept in ascending offset order, because the tests compare entry i with output line i. A new
  // file belongs at the place its offset gives it.
  std::vector<PlacedFile> placed;
};

TEST_F(RprobeScanTest, LinesNameThePlacedFilesAndTheSavedFilesHoldThem) {
  for (int sectorSize : {512, 4096}) {
    SCOPED_TRACE(sectorSize);
    // Each sector size gets its own folder. "Placed Tone.MP3" has the same name in both runs, and
    // the scan does not replace existing files, so a shared folder would make the second run fail.
    const std::string saveDir = dir.File("out" + std::to_string(sectorSize));
    const std::vector<FoundLine> lines = Scan(sectorSize, saveDir);
    // Must stop the test on a mismatch, since the loop below indexes the lines by the position of
    // the placed file.
    ASSERT_EQ(lines.size(), placed.size());
    for (size_t i = 0; i < placed.size(); ++i) {
      const PlacedFile& p = placed[i];
      const FoundLine& line = lines[i];
      SCOPED_TRACE(p.extension);
      EXPECT_EQ(line.start, static_cast<int64_t>(p.offset) / sectorSize);
      EXPECT_EQ(line.extension, p.extension);
      EXPECT_EQ(line.name, NameFor(p, line.start));
      EXPECT_EQ(line.saved, "saved");
      if (p.exact) {
        EXPECT_EQ(line.size, static_cast<int64_t>(p.bytes.size()));
      } else {
        EXPECT_GE(line.size, static_cast<int64_t>(p.bytes.size()));
      }
      const std::vector<uint8_t> saved = testsupport::ReadFileBytes(saveDir + "/" + line.name);
      if (p.exact) {
        EXPECT_EQ(saved, p.bytes);
      } else {
        ASSERT_GE(saved.size(), p.bytes.size());
        EXPECT_TRUE(std::equal(p.bytes.begin(), p.bytes.end(), saved.begin()));
      }
    }
  }
}

// The planted name is the one the BMP would get: 32768 / 512 = 64. No sector size is passed, so
// this also relies on 512 being the default.
TEST_F(RprobeScanTest, ExistingFilesInTheFolderAreNeverReplaced) {
  const std::string saveDir = dir.File("out");
  ASSERT_EQ(::mkdir(saveDir.c_str(), 0755), 0);
  testsupport::WriteFileText(saveDir + "/sector 64.BMP", "mine");
  std::string out;
  // One file that cannot be saved is enough for exit code 1, even though the scan goes on.
  EXPECT_EQ(testsupport::Run({testsupport::RprobeTool(), "scan", dir.File("disk.img"), "--save", saveDir}, &out), 1);
  const std::vector<FoundLine> lines = ParseLines(out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].name, "sector 64.BMP");
  EXPECT_EQ(lines[0].saved, "failed");
  EXPECT_EQ(testsupport::ReadFileBytes(saveDir + "/sector 64.BMP"), std::vector<uint8_t>({'m', 'i', 'n', 'e'}));
  // The ZIP behind the blocked BMP must still be saved whole, which shows that one failure does
  // not end the run.
  EXPECT_EQ(testsupport::ReadFileBytes(saveDir + "/" + lines[1].name), placed[1].bytes);
}

// Usage errors exit with 2, apart from the 1 of a scan that ran but could not save a file. The
// three cases are a missing image, a sector size that is not accepted and an unknown option. As a
// plain TEST it needs none of the fixture's outside tools.
TEST(RprobeScanUsageTest, BadArgumentsAreRefused) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"scan"}, {"scan", "x.img", "--sector-size", "1000"}, {"scan", "x.img", "--bogus"}}) {
    std::vector<std::string> argv = {testsupport::RprobeTool()};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(testsupport::Run(argv), 2);
  }
}

}  // namespace
