// How far the raw scan's finds reach, with the shipped signature database:
// a find whose size is a guess (its signature's default size, or none) ends
// where the next find starts, so that headers repeated sector after sector
// never add up to more than the image; a find whose header gives its size
// keeps it, and the backup descriptors inside a disc image are part of the
// one image found.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/rawscan/filesigdatabase.h"
#include "engine/rawscan/rawanalyser.h"
#include "engine/rawscan/rawdrive.h"
#include "engine/rawscan/rawfile.h"
#include "tests/engine/rawscan/support/placedimage.h"
#include "tests/engine/rawscan/support/rawfinds.h"
#include "tests/support/fakemsgbox.h"
#include "tests/support/logcapture.h"
#include "tests/support/memorydevice.h"
#include "tests/support/testsupport.h"

namespace {

constexpr uint32_t kBoundsSector = 512;

TFileSigDataBase& Shipped() {
  static TFileSigDataBase db = [] {
    TFileSigDataBase loaded;
    loaded.FileName = std::string(TEST_APP_DIR) + "/filesig.db";
    EXPECT_EQ(loaded.Reload(), TFileSigLoadResult::Loaded);
    loaded.SortAndIndex();
    return loaded;
  }();
  return db;
}

// Every find of a full scan of image (the rest of a 64 KiB block handed with
// each sector, as the device scan does).
std::vector<TRawFile*> ScanFinds(const std::vector<uint8_t>& image, std::unique_ptr<TRawDrive>& drive,
                                 testsupport::MemoryDevice& device) {
  TRawAnalyser analyser(&Shipped());
  analyser.AnalyseSecStart(&device);
  constexpr int64_t kBlock = 128;
  for (int64_t block = 0; block < device.TotalSec; block += kBlock) {
    const int64_t count = std::min<int64_t>(kBlock, device.TotalSec - block);
    for (int64_t i = 0; i < count; ++i)
      analyser.AnalyseSec(&device, block + i, image.data() + (block + i) * kBoundsSector,
                          static_cast<uint32_t>((count - i) * kBoundsSector));
  }
  analyser.AnalyseSecStop(false);
  drive = analyser.TakeDrive();
  return rawscantest::FoundFiles(drive.get());
}

// The bytes a signature matches, each of its patterns at its offset from
// at; patterns past the image are left out.
void PlaceSignature(std::vector<uint8_t>& image, size_t at, const TFileSig& sig) {
  for (const TFileSigPattern& p : sig.Patterns)
    if (!p.Bytes.empty() && p.Offset >= 0 && at + p.Offset + p.Bytes.size() <= image.size())
      std::memcpy(image.data() + at + p.Offset, p.Bytes.data(), p.Bytes.size());
}

struct RepeatCase {
  const char* label;
  // Whether the case places a signature (those without a size rule).
  bool (*wanted)(const TFileSig&);
  // Sectors of the image, and how many consecutive sectors repeat each
  // signature's header (0: every sector).
  size_t sectors;
  size_t repeat;
};
void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.label; }

class RepeatedHeaders : public ::testing::TestWithParam<RepeatCase> {
 protected:
  testsupport::LogCapture log;
  testsupport::RecordingMessageBox shown;
};

// Headers without a size of their own, repeated sector after sector: the
// finds together are no larger than the image.
TEST_P(RepeatedHeaders, FindsTogetherStayWithinTheImage) {
  const RepeatCase& c = GetParam();
  std::vector<uint8_t> image = rawscantest::QuietFiller(c.sectors, 7);
  size_t placedSectors = 0;
  if (c.repeat == 0) {
    const TFileSig* tiff = nullptr;
    for (const TFileSig& sig : Shipped().Signatures)
      if (sig.Extension == "TIF" && c.wanted(sig)) tiff = &sig;
    ASSERT_NE(tiff, nullptr);
    for (size_t s = 0; s < c.sectors; ++s) PlaceSignature(image, s * kBoundsSector, *tiff);
    placedSectors = c.sectors;
  } else {
    size_t at = 0;
    for (const TFileSig& sig : Shipped().Signatures) {
      if (!c.wanted(sig)) continue;
      for (size_t k = 0; k < c.repeat && (at + 1) * kBoundsSector <= image.size(); ++k, ++at)
        PlaceSignature(image, at * kBoundsSector, sig);
    }
    placedSectors = at;
    ASSERT_GT(placedSectors, c.repeat);
  }
  testsupport::MemoryDevice device(image);
  std::unique_ptr<TRawDrive> drive;
  const std::vector<TRawFile*> files = ScanFinds(image, drive, device);
  int64_t total = 0;
  for (const TRawFile* file : files) total += file->Size;
  // Every sector's header is a find of its own.
  if (c.repeat == 0) {
    EXPECT_EQ(files.size(), placedSectors);
  }
  EXPECT_FALSE(files.empty());
  EXPECT_LE(total, static_cast<int64_t>(image.size()));
}

// Headers that give their own size, written at the start of every sector
// (or of every other one) of a 4 MiB image, each claiming the size given:
// the finds together stay a few times the image, and a header that lies
// inside none keeps its size.
struct SizedRepeatCase {
  const char* label;
  const char* head;  // the header's first bytes; its size field follows
  size_t sizeAt;
  uint32_t declared;
  size_t every;  // sectors from one header to the next
};
void PrintTo(const SizedRepeatCase& c, std::ostream* os) { *os << c.label; }

class RepeatedSizedHeaders : public ::testing::TestWithParam<SizedRepeatCase> {
 protected:
  testsupport::LogCapture log;
  testsupport::RecordingMessageBox shown;
};

TEST_P(RepeatedSizedHeaders, FindsTogetherStayAFewTimesTheImage) {
  const SizedRepeatCase& c = GetParam();
  constexpr size_t kSectors = 8192;
  std::vector<uint8_t> image = rawscantest::QuietFiller(kSectors, 11);
  std::vector<uint8_t> header(64, 0);
  std::memcpy(header.data(), c.head, std::strlen(c.head));
  if (std::strcmp(c.head, "BM") == 0) header[14] = 0x28;
  else std::memcpy(header.data() + 8, "WAVE", 4);
  for (int i = 0; i < 4; ++i) header[c.sizeAt + i] = static_cast<uint8_t>(c.declared >> (8 * i));
  for (size_t s = 0; s < kSectors; s += c.every)
    std::memcpy(image.data() + s * kBoundsSector, header.data(), header.size());
  testsupport::MemoryDevice device(image);
  std::unique_ptr<TRawDrive> drive;
  const std::vector<TRawFile*> files = ScanFinds(image, drive, device);
  int64_t total = 0;
  for (const TRawFile* file : files) total += file->Size;
  EXPECT_EQ(files.size(), kSectors / c.every);
  EXPECT_LE(total, 4 * static_cast<int64_t>(image.size()));
  // The first header lies inside no other find and keeps its size.
  ASSERT_FALSE(files.empty());
  const TRawFile* first = files.front();
  for (const TRawFile* file : files)
    if (file->StartSector < first->StartSector) first = file;
  EXPECT_EQ(first->Size, std::min<int64_t>(c.declared + (c.head[0] == 'R' ? 8 : 0), image.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, RepeatedSizedHeaders,
    ::testing::Values(SizedRepeatCase{"BitmapOf2GiBInEverySector", "BM", 2, 0x7FFFFFFF, 1},
                      SizedRepeatCase{"WaveOf2GiBInEverySector", "RIFF", 4, 0x7FFFFFF7, 1},
                      SizedRepeatCase{"BitmapOf1MiBInEverySector", "BM", 2, 1u << 20, 1},
                      SizedRepeatCase{"WaveOf1MiBInEveryOtherSector", "RIFF", 4, (1u << 20) - 8, 2}),
    [](const ::testing::TestParamInfo<SizedRepeatCase>& info) { return std::string(info.param.label); });

bool DefaultSized(const TFileSig& sig) { return !sig.HasSizeRule() && sig.DefaultSize > 0; }
bool WithoutSizeRule(const TFileSig& sig) { return !sig.HasSizeRule(); }

INSTANTIATE_TEST_SUITE_P(
    Shipped, RepeatedHeaders,
    ::testing::Values(RepeatCase{"TiffInEverySector", DefaultSized, 8192, 0},
                      RepeatCase{"DefaultSizedOn16Sectors", DefaultSized, 3800, 16},
                      RepeatCase{"UnsizedOn16Sectors", WithoutSizeRule, 3800, 16}),
    [](const ::testing::TestParamInfo<RepeatCase>& info) { return std::string(info.param.label); });

// Disc images made by xorriso, scanned as a device: one ISO find at the
// image's first sector, as large as its volume, and what lies inside keeps
// being found.
struct DiscCase {
  const char* label;
  std::vector<std::string> options;
  // A TIFF header (default size) is put into the image as a file.
  bool tiffInside;
};
void PrintTo(const DiscCase& c, std::ostream* os) { *os << c.label; }

class DiscImageScan : public ::testing::TestWithParam<DiscCase> {
 protected:
  testsupport::LogCapture log;
  testsupport::RecordingMessageBox shown;
};

TEST_P(DiscImageScan, FindsTheImageOnce) {
  if (!testsupport::HaveProgram("xorriso")) GTEST_SKIP() << "xorriso is not installed";
  const DiscCase& c = GetParam();
  testsupport::TempDir dir;
  const std::string tree = dir.File("tree");
  ASSERT_EQ(testsupport::Run({"mkdir", "-p", tree + "/sub"}), 0);
  testsupport::WriteFileText(tree + "/sub/readme.txt", std::string(5000, 'r'));
  if (c.tiffInside) {
    std::vector<uint8_t> tiff = rawscantest::RandomBytes(9000, 3);
    std::memcpy(tiff.data(), "II*\0", 4);
    testsupport::WriteFileBytes(tree + "/picture.tif", tiff);
  }
  std::vector<std::string> argv = {"xorriso", "-abort_on", "FAILURE", "-outdev", dir.File("disc.iso")};
  argv.insert(argv.end(), c.options.begin(), c.options.end());
  argv.insert(argv.end(), {"-map", tree, "/", "-commit"});
  ASSERT_EQ(testsupport::RunQuiet(argv), 0);
  const std::vector<uint8_t> image = testsupport::ReadFileBytes(dir.File("disc.iso"));
  ASSERT_GT(image.size(), 64u * 1024);

  testsupport::MemoryDevice device(image);
  std::unique_ptr<TRawDrive> drive;
  const std::vector<TRawFile*> files = ScanFinds(image, drive, device);
  std::vector<std::string> isos;
  bool tiffFound = false;
  for (const TRawFile* file : files) {
    if (file->Extension == "ISO") isos.push_back(std::to_string(file->StartSector) + " " + std::to_string(file->Size));
    if (file->Extension == "TIF") tiffFound = true;
  }
  // The volume space size of the primary descriptor, in 2048-byte blocks.
  const int64_t volume = int64_t{image[32848]} | image[32849] << 8 | image[32850] << 16 | int64_t{image[32851]} << 24;
  EXPECT_EQ(isos, std::vector<std::string>{"0 " + std::to_string(volume * 2048)}) << ::testing::PrintToString(
      rawscantest::Finds(drive.get()));
  EXPECT_EQ(tiffFound, c.tiffInside);
}

INSTANTIATE_TEST_SUITE_P(
    Xorriso, DiscImageScan,
    ::testing::Values(DiscCase{"Plain", {}, false}, DiscCase{"Joliet", {"-joliet", "on"}, false},
                      DiscCase{"PictureInside", {"-joliet", "on"}, true}),
    [](const ::testing::TestParamInfo<DiscCase>& info) { return std::string(info.param.label); });

}  // namespace
