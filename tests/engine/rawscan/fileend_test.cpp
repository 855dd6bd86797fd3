// The end detection of found files: real pictures and documents followed by
// other bytes, fed in pieces of every awkward size, end exactly where the
// file ends; damaged or cut structures give no end.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/stream.h"
#include "engine/rawscan/fileend.h"
#include "tests/engine/rawscan/support/documentfixtures.h"
#include "tests/engine/rawscan/support/mediafixtures.h"
#include "tests/engine/rawscan/support/placedimage.h"

namespace {

using rawscantest::Bytes;

// Feeds bytes in pieces of the given size; the first end returned, else the
// end at the cut after the last byte.
int64_t FeedInPieces(const std::string& extension, const std::vector<uint8_t>& bytes, size_t piece) {
  // An extension without a scanner gives -2, which keeps it apart from the -1 of a scanner that
  // found no end.
  std::unique_ptr<TFileEndScanner> scanner = CreateFileEndScanner(extension);
  if (!scanner) return -2;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    // The last piece may be shorter than the rest. The end returned counts from the first byte
    // fed, not from the start of this piece.
    const int64_t end = scanner->Feed(bytes.data() + at, std::min(piece, bytes.size() - at));
    if (end >= 0) return end;
  }
  // Reached when the bytes run out with no end reported. Formats without a closing code can still
  // settle on an end here.
  return scanner->EndAtCut();
}

// Bytes that follow the file on the medium; the first is no line end.
std::vector<uint8_t> Trailer() {
  std::vector<uint8_t> junk = rawscantest::RandomBytes(3000, 9);
  // HTML files in the table count a line end after the closing tag as their own, so a random line
  // feed here would move the expected end by one.
  junk[0] = 'x';
  return junk;
}

struct EndCase {
  std::string name;
  std::string extension;
  // A function rather than bytes, so the outside tools run inside the test and not while the table
  // is built. An empty result means the tool is missing.
  std::function<std::vector<uint8_t>()> make;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class FileEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(FileEndTest, TheEndIsFoundWhateverThePieces) {
  const std::vector<uint8_t> file = GetParam().make();
  if (file.empty()) GTEST_SKIP() << "the tool that makes the file is missing";
  std::vector<uint8_t> medium = file;
  const std::vector<uint8_t> trailer = Trailer();
  medium.insert(medium.end(), trailer.begin(), trailer.end());
  // Pieces of one byte split each marker and length field; 7 and 512 put the splits at shifting
  // places; the last size hands over everything in one call.
  for (size_t piece : {size_t{1}, size_t{7}, size_t{512}, medium.size()}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(FeedInPieces(GetParam().extension, medium, piece), static_cast<int64_t>(file.size()));
  }
}

TEST_P(FileEndTest, AFileCutShortHasNoEndOrItsLastMark) {
  const std::vector<uint8_t> file = GetParam().make();
  if (file.empty()) GTEST_SKIP() << "the tool that makes the file is missing";
  // Needs a file of at least 12 bytes. The shortest here, HtmlWithoutLineEnd, has 21, and the cut
  // takes its whole closing tag. MpegWithEndCode keeps just its 12-byte pack.
  const std::vector<uint8_t> cut(file.begin(), file.end() - 12);
  const int64_t end = FeedInPieces(GetParam().extension, cut, 512);
  if (GetParam().extension == "PDF") {
    // The revision before the update still ends at its own mark.
    const std::string text(file.begin(), file.end());
    // The search finds the first mark, the one before the update. Its end is the five characters
    // of the mark plus one byte of line end.
    EXPECT_EQ(end, static_cast<int64_t>(text.find("%%EOF") + 6));
  } else {
    EXPECT_EQ(end, -1);
  }
}

// The expected end is the length of what make returns, so closing line ends count:
// HtmlUpperCaseCrLf ends at 29, behind both CR and LF, and HtmlWithoutLineEnd at 21. The tags come
// in mixed case because the match must ignore it.
const EndCase kEndCases[] = {
    {"BaselineJpeg", "JPG", rawscantest::BaselineJpeg},
    {"ProgressiveJpeg", "JPG", rawscantest::ProgressiveJpeg},
    {"JpegWithThumbnail", "JPG", rawscantest::JpegWithThumbnail},
    {"Png", "PNG", rawscantest::PlasmaPng},
    {"AnimatedGif", "GIF", rawscantest::AnimatedGif},
    {"PdfWithUpdate", "PDF", rawscantest::UpdatedPdf},
    {"HtmlWithLineFeed", "HTM", [] { return Bytes("<!DOCTYPE html>\n<html><body>a</body></html>\n"); }},
    {"HtmlUpperCaseCrLf", "HTM", [] { return Bytes("<HTML><BODY>b</BODY></HTML>\r\n"); }},
    {"HtmlWithoutLineEnd", "HTM", [] { return Bytes("<html><p>c</p></Html>"); }},
    // ffmpeg writes no program end code: these end behind their last packet.
    {"Mpeg1SystemStream", "MPG", [] { return rawscantest::FfmpegStreams().mpeg1; }},
    {"Mpeg2ProgramStream", "MPG", [] { return rawscantest::FfmpegStreams().mpeg2; }},
    {"MpegWithEndCode", "MPG",
     [] {
       // 12 bytes of pack, a packet of 6 header bytes and the 2 its length field announces, then
       // the 4-byte end code: the end is at 24.
       return std::vector<uint8_t>{0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0, 1,  // MPEG-1 pack
                                   0, 0, 1, 0xE0, 0, 2, 0xAA, 0xBB,              // a packet
                                   0, 0, 1, 0xB9};
     }},
};

INSTANTIATE_TEST_SUITE_P(Files, FileEndTest, ::testing::ValuesIn(kEndCases),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

struct FileEndDamageCase {
  std::string name;
  std::string extension;
  std::vector<uint8_t> bytes;
};

void PrintTo(const FileEndDamageCase& c, std::ostream* os) { *os << c.name; }

class FileEndDamageTest : public ::testing::TestWithParam<FileEndDamageCase> {};

TEST_P(FileEndDamageTest, GivesNoEnd) {
  std::vector<uint8_t> medium = GetParam().bytes;
  const std::vector<uint8_t> trailer = Trailer();
  medium.insert(medium.end(), trailer.begin(), trailer.end());
  // The trailer follows here too, so the scanner must not pick up an end in later bytes. Expecting
  // -1 also proves that a scanner exists for the extension.
  EXPECT_EQ(FeedInPieces(GetParam().extension, medium, 5), -1);
}

// Several cases carry a valid end mark behind the damage, which must not be taken. In
// JpegSegmentWithoutMarker the length 4 covers itself and two bytes, so 0x12 stands where 0xFF is
// due. A JPEG length below 2 cannot even cover itself. The PNG length 0x80000000 is one above the
// largest allowed. PdfWithoutEndMark stops one letter short, and the trailer's 'x' does not
// complete it.
const FileEndDamageCase kDamageCases[] = {
    {"JpegWithoutStartMarker", "JPG", {0xFF, 0xD9, 0xFF, 0xD8}},
    {"JpegSegmentWithoutMarker", "JPG", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0x12, 0xD9}},
    {"JpegSegmentLengthBelowTwo", "JPG", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0xFF, 0xD9}},
    {"PngChunkTypeNotLetters", "PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0, '1', 'E', 'N', 'D'}},
    {"PngChunkLongerThanAllowed", "PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0x80, 0, 0, 0, 'I', 'E', 'N', 'D'}},
    {"GifUnknownBlock", "GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x99, 0x3B}},
    {"HtmlNeverClosed", "HTM", Bytes("<html><body>open")},
    {"PdfWithoutEndMark", "PDF", Bytes("%PDF-1.4\n1 0 obj\n<<>>\nendobj\n%%EO")},
    {"MpegVideoWithoutPack", "MPG", {0, 0, 1, 0xB3, 0x16, 0x00, 0xF0, 0xC4}},
    {"MpegPackOfNoKind", "MPG", {0, 0, 1, 0xBA, 0x00, 0, 1, 0, 1, 0x80, 0, 1}},
};

INSTANTIATE_TEST_SUITE_P(Files, FileEndDamageTest, ::testing::ValuesIn(kDamageCases),
                         [](const ::testing::TestParamInfo<FileEndDamageCase>& info) { return info.param.name; });

TEST(FileEndStreamTest, FindFileEndStopsAtTheLimit) {
  const std::vector<uint8_t> page = Bytes("<html>" + std::string(5000, 'a') + "</html>\n");
  TMemoryStream stream;
  stream.Write(page.data(), static_cast<int64_t>(page.size()));
  // Writing left the position at the end; the search has to start at the page's first byte.
  stream.Seek(0, SeekOrigin::Begin);
  std::unique_ptr<TFileEndScanner> scanner = CreateFileEndScanner("HTM");
  // The page has 6 + 5000 + 7 + 1 = 5014 bytes, so a limit of 4000 stops inside the text, before
  // the closing tag.
  EXPECT_EQ(FindFileEnd(*scanner, stream, 4000), -1);
  stream.Seek(0, SeekOrigin::Begin);
  // A new scanner, since the first one has already taken in part of the page and would count on
  // from there.
  scanner = CreateFileEndScanner("HTM");
  EXPECT_EQ(FindFileEnd(*scanner, stream, 1 << 20), static_cast<int64_t>(page.size()));
  EXPECT_EQ(CreateFileEndScanner("BMP"), nullptr);
}

}  // namespace
