// The raw signature scan: opening and closing found files by signatures, MP3
// frame chains and MPEG program-stream runs, each detector with its own open
// file; re-typing of ZIP and compound files; and a device image with real
// files placed over random filler, scanned and saved, against the placed
// files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/options.h"
#include "core/textconv.h"
#include "engine/detect/scanloop.h"
#include "engine/model/modeloptions.h"
#include "engine/rawscan/filesigdatabase.h"
#include "engine/rawscan/rawanalyser.h"
#include "engine/rawscan/rawdirectory.h"
#include "engine/rawscan/rawdrive.h"
#include "engine/rawscan/rawfile.h"
#include "engine/rawscan/rawscananalyser.h"
#include "tests/engine/rawscan/support/cfbwriter.h"
#include "tests/engine/rawscan/support/documentfixtures.h"
#include "tests/engine/rawscan/support/mediafixtures.h"
#include "tests/engine/rawscan/support/placedimage.h"
#include "tests/engine/rawscan/support/rawfinds.h"
#include "tests/support/fakemainform.h"
#include "tests/support/fakemsgbox.h"
#include "tests/support/logcapture.h"
#include "tests/support/memorydevice.h"
#include "tests/support/testsupport.h"

namespace {

using rawscantest::OfficeNames;
using rawscantest::Place;
using rawscantest::PythonZip;
using rawscantest::RandomBytes;

constexpr uint32_t kAnalyserSector = 512;
// The full device scan hands the rest of its read block with each sector.
constexpr uint32_t kBlockSectors = 128;

TFileSig AnalyserSig(const std::string& ext, const std::string& bytes, int32_t offset2 = -1,
                     const std::string& bytes2 = "") {
  TFileSig s;
  s.Extension = ext;
  s.Patterns[0] = TFileSigPattern{std::vector<uint8_t>(bytes.begin(), bytes.end()), 0};
  if (offset2 >= 0) s.Patterns[1] = TFileSigPattern{std::vector<uint8_t>(bytes2.begin(), bytes2.end()), offset2};
  return s;
}

// Feeds every sector of the device to the analyser as a full scan does.
void ScanDevice(TRawAnalyser& analyser, testsupport::MemoryDevice& device) {
  const int64_t total = device.TotalSec;
  for (int64_t block = 0; block < total; block += kBlockSectors) {
    const int64_t count = std::min<int64_t>(kBlockSectors, total - block);
    for (int64_t i = 0; i < count; ++i) {
      const uint8_t* data = device.Image.data() + (block + i) * kAnalyserSector;
      analyser.AnalyseSec(&device, block + i, data, static_cast<uint32_t>((count - i) * kAnalyserSector));
    }
  }
}

TRawFile* FindFile(TCustomDirectory* folder, int64_t start) {
  for (size_t i = 0; folder && i < folder->ChildCount(); ++i)
    if (auto* file = dynamic_cast<TRawFile*>(folder->Child(i)); file && file->StartSector == start) return file;
  return nullptr;
}

TCustomDirectory* Subfolder(TCustomDirectory* folder, const std::u16string& name) {
  TCustomItem* item = folder->FindChildByName(name, true, 0);
  return item ? item->AsDirectory() : nullptr;
}

class RawAnalyserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = RawScanOptions;
    RawScanOptions = TRawScanOptions{};
    db.Signatures = {AnalyserSig("JPG", "\xFF\xD8\xFF"), AnalyserSig("AVI", "RIFF", 8, "AVI "),
                     AnalyserSig("ZIP", std::string("PK\x03\x04", 4)),
                     AnalyserSig("MOF", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")};
    db.SortAndIndex();
  }
  void TearDown() override { RawScanOptions = saved_; }

  // Scans image with a fresh analyser into a new raw drive; returns its root.
  TCustomDirectory* Scan(std::vector<uint8_t> image) {
    device = std::make_unique<testsupport::MemoryDevice>(std::move(image));
    analyser = std::make_unique<TRawAnalyser>(&db);
    analyser->AnalyseSecStart(device.get());
    ScanDevice(*analyser, *device);
    analyser->AnalyseSecStop(false);
    drive = analyser->TakeDrive();
    return drive ? drive->RootDir.get() : nullptr;
  }

  testsupport::LogCapture log;
  testsupport::RecordingMessageBox shown;
  TFileSigDataBase db;
  std::unique_ptr<testsupport::MemoryDevice> device;
  std::unique_ptr<TRawAnalyser> analyser;
  std::unique_ptr<TRawDrive> drive;

 private:
  TRawScanOptions saved_;
};

TEST_F(RawAnalyserTest, NextSignatureClosesTheOpenFile) {
  std::vector<uint8_t> image(200 * kAnalyserSector, 0);
  Place(image, 100 * kAnalyserSector, "\xFF\xD8\xFF");
  Place(image, 101 * kAnalyserSector, "\xFF\xD8\xFF");
  TCustomDirectory* root = Scan(image);
  ASSERT_NE(root, nullptr);
  TCustomDirectory* jpg = Subfolder(root, u"JPG");
  ASSERT_NE(jpg, nullptr);
  EXPECT_EQ(FindFile(jpg, 100)->Size, 512);
  EXPECT_EQ(FindFile(jpg, 100)->GetName(), u"sector 100.JPG");
  EXPECT_EQ(FindFile(jpg, 101)->Size, (199 - 101 + 1) * 512);
  EXPECT_EQ(analyser->FilesFound, 2);
  EXPECT_EQ(analyser->FoldersFound, 1);
}

TEST_F(RawAnalyserTest, PicturesInsideAVideoAreIgnored) {
  std::vector<uint8_t> image(64 * kAnalyserSector, 0);
  Place(image, 10 * kAnalyserSector, std::string("RIFF\x10\x00\x00\x00" "AVI ", 12));
  Place(image, 12 * kAnalyserSector, "\xFF\xD8\xFF");
  Place(image, 20 * kAnalyserSector, std::string("PK\x03\x04", 4));
  TCustomDirectory* root = Scan(image);
  EXPECT_EQ(Subfolder(root, u"JPG"), nullptr);
  EXPECT_EQ(FindFile(Subfolder(root, u"AVI"), 10)->Size, 10 * 512);
}

// An MPEG-2 program stream of 2048-byte packs (as on a DVD), each pack
// header at a sector start where the MPG signature matches.
std::vector<uint8_t> DvdPacks(int packs) {
  std::vector<uint8_t> stream;
  for (int i = 0; i < packs; ++i) {
    std::vector<uint8_t> pack(2048, 0x55);
    const uint8_t head[] = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8, 0, 0, 1, 0xE0, 0x07, 0xEC};
    std::copy(std::begin(head), std::end(head), pack.begin());
    stream.insert(stream.end(), pack.begin(), pack.end());
  }
  return stream;
}

TEST_F(RawAnalyserTest, PacksOfAnOpenMpegStreamAreNoFilesOfTheirOwn) {
  db.Signatures.push_back(AnalyserSig("MPG", std::string("\x00\x00\x01\xBA", 4)));
  db.SortAndIndex();
  std::vector<uint8_t> image(64 * kAnalyserSector, 0);
  Place(image, 8 * kAnalyserSector, DvdPacks(5));
  Place(image, 9 * kAnalyserSector, "\xFF\xD8\xFF");  // inside the first pack's packet
  Place(image, 30 * kAnalyserSector, "\xFF\xD8\xFF");
  Place(image, 40 * kAnalyserSector, std::string("PK\x03\x04", 4));
  Place(image, 50 * kAnalyserSector, DvdPacks(2));
  TCustomDirectory* root = Scan(image);
  TCustomDirectory* mpg = Subfolder(root, u"MPG");
  ASSERT_NE(mpg, nullptr);
  ASSERT_EQ(mpg->ChildCount(), 2u);
  // The stream ends behind its last pack (the zeros there are no start
  // code); the picture inside it is ignored, the one behind its end is not.
  EXPECT_EQ(FindFile(mpg, 8)->Size, 5 * 2048);
  EXPECT_NE(FindFile(mpg, 50), nullptr);
  TCustomDirectory* jpg = Subfolder(root, u"JPG");
  ASSERT_NE(jpg, nullptr);
  ASSERT_EQ(jpg->ChildCount(), 1u);
  EXPECT_NE(FindFile(jpg, 30), nullptr);
}

TEST_F(RawAnalyserTest, ScanThatFindsNothingKeepsNoDrive) {
  device = std::make_unique<testsupport::MemoryDevice>(std::vector<uint8_t>(16 * kAnalyserSector, 0));
  TRawAnalyser scan(&db);
  scan.AnalyseSecStart(device.get());
  ScanDevice(scan, *device);
  scan.AnalyseSecStop(true);
  EXPECT_EQ(scan.TakeDrive(), nullptr);
  EXPECT_EQ(scan.DrivesAdded, 0);
}

TEST_F(RawAnalyserTest, LostDataSearchFilesIntoTheGivenFolder) {
  device = std::make_unique<testsupport::MemoryDevice>(std::vector<uint8_t>(8 * kAnalyserSector, 0));
  Place(device->Image, 3 * kAnalyserSector, "\xFF\xD8\xFF");
  TRawDrive host(device.get());
  TRawAnalyser scan(&db);
  scan.AnalyseSecStart(&host, host.OtherLostDir.get());
  for (int64_t s = 0; s < 8; ++s)
    scan.AnalyseSec(device.get(), s, device->Image.data() + s * kAnalyserSector, kAnalyserSector);
  scan.AnalyseSecStop(true);
  TRawFile* file = FindFile(Subfolder(host.OtherLostDir.get(), u"JPG"), 3);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Drive, &host);
  EXPECT_EQ(file->Size, 5 * 512);
  EXPECT_EQ(scan.DrivesAdded, 0);
}

// Sizes from a header's size field, from a default size and from a drive's
// partition are cut at the end of what the scan covers, and a file so cut
// saves whole.
TEST_F(RawAnalyserTest, SizesEndAtTheEndOfTheMedium) {
  TFileSig sized = AnalyserSig("BMP", "BM");
  sized.SizeFieldWidth = 4;
  sized.SizeFieldOffset = 2;
  sized.SizeMultiplier = 1;
  TFileSig guessed = AnalyserSig("TIF", std::string("II*\x00", 4));
  guessed.DefaultSize = 64 << 20;
  db.Signatures = {sized, guessed};
  db.SortAndIndex();
  std::vector<uint8_t> image = RandomBytes(16 * kAnalyserSector, 5);
  for (size_t s = 0; s < 16; ++s) image[s * kAnalyserSector] = 0x11;
  Place(image, 10 * kAnalyserSector, std::string("II*\x00", 4));
  Place(image, 15 * kAnalyserSector, std::string("BM\x00\x00\x80\x00", 6));  // 8 MiB claimed in the last sector
  TCustomDirectory* root = Scan(image);
  ASSERT_NE(root, nullptr);
  // The guessed size ends where the next find starts.
  EXPECT_EQ(FindFile(Subfolder(root, u"TIF"), 10)->Size, 5 * 512);
  TRawFile* last = FindFile(Subfolder(root, u"BMP"), 15);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->Size, 512);
  testsupport::TempDir dir;
  ASSERT_TRUE(last->SaveTo(dir.Path()));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("sector 15.BMP")),
            std::vector<uint8_t>(image.end() - kAnalyserSector, image.end()));
  EXPECT_TRUE(shown.boxes.empty());

  // A lost-data search ends at the drive's partition, not at the device's end.
  TRawDrive host(device.get());
  host.PartSectors = 12;
  TRawAnalyser search(&db);
  search.AnalyseSecStart(&host, host.OtherLostDir.get());
  for (int64_t s = 0; s < 12; ++s)
    search.AnalyseSec(device.get(), s, device->Image.data() + s * kAnalyserSector, kAnalyserSector);
  search.AnalyseSecStop(false);
  EXPECT_EQ(FindFile(Subfolder(host.OtherLostDir.get(), u"TIF"), 10)->Size, 2 * 512);
}

// A found picture ends where its structure ends, but only while the sectors
// handed over follow each other from its start: a lost-data search that
// skips clusters in use does not feed it bytes of some other file.
TEST_F(RawAnalyserTest, ThePictureEndIsTakenOnlyFromConsecutiveSectors) {
  const std::vector<uint8_t> jpeg = rawscantest::BaselineJpeg();
  if (jpeg.empty()) GTEST_SKIP() << "imagemagick is not installed";
  ASSERT_GT(jpeg.size(), 3 * kAnalyserSector);
  std::vector<uint8_t> image(64 * kAnalyserSector, 0);
  Place(image, 10 * kAnalyserSector, jpeg);
  TCustomDirectory* root = Scan(image);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(FindFile(Subfolder(root, u"JPG"), 10)->Size, static_cast<int64_t>(jpeg.size()));

  TRawDrive host(device.get());
  TRawAnalyser search(&db);
  search.AnalyseSecStart(&host, host.OtherLostDir.get());
  for (int64_t s = 0; s < 64; ++s)
    if (s != 12) search.AnalyseSec(device.get(), s, device->Image.data() + s * kAnalyserSector, kAnalyserSector);
  search.AnalyseSecStop(false);
  EXPECT_EQ(FindFile(Subfolder(host.OtherLostDir.get(), u"JPG"), 10)->Size, 54 * 512);
}

struct FrameCase {
  uint8_t b1, b2;
  uint32_t length;
};

TEST(MpegAudioFrameTest, LengthsAndRejectedHeaders) {
  const FrameCase cases[] = {
      {0xF3, 0x80, 208},  // MPEG-2 layer III, 64 kbit/s, 22050 Hz
      {0xF3, 0x82, 209},  // with padding
      {0xFB, 0x90, 417},  // MPEG-1 layer III, 128 kbit/s, 44100 Hz
      {0xFD, 0x80, 417},  // MPEG-1 layer II, 128 kbit/s, 44100 Hz
      {0xFF, 0x40, 136},  // MPEG-1 layer I, 128 kbit/s, 44100 Hz
      {0xE3, 0x80, 417},  // MPEG 2.5 layer III, 64 kbit/s, 11025 Hz
      {0xEB, 0x80, 0},    // reserved version
      {0xF9, 0x90, 0},    // reserved layer
      {0xFB, 0x00, 0},    // free format
      {0xFB, 0xF0, 0},    // bad bitrate
      {0xFB, 0x9C, 0},    // reserved sampling rate
      {0xF3, 0x10, 0},    // 8 kbit/s at 24000 Hz: under 32 bytes
  };
  for (const FrameCase& c : cases) {
    const uint8_t header[4] = {0xFF, c.b1, c.b2, 0x00};
    EXPECT_EQ(CheckMpegAudioFrame(header), c.length) << std::hex << int{c.b1} << " " << int{c.b2};
  }
  const uint8_t emphasis2[4] = {0xFF, 0xFB, 0x90, 0x02};
  EXPECT_EQ(CheckMpegAudioFrame(emphasis2), 0u);
}

// 40 frames of MPEG-2 layer III (208 bytes) from sector 10, then an ID3v1
// tag; a ZIP signature at the start of sector 13 lies inside a frame.
std::vector<uint8_t> Mp3Image() {
  std::vector<uint8_t> image = RandomBytes(64 * kAnalyserSector, 7);
  const size_t start = 10 * kAnalyserSector;
  for (int i = 0; i < 40; ++i) {
    std::vector<uint8_t> frame(208, 0x55);
    frame[0] = 0xFF, frame[1] = 0xF3, frame[2] = 0x80, frame[3] = 0x00;
    Place(image, start + i * 208u, frame);
  }
  Place(image, 13 * kAnalyserSector, std::string("PK\x03\x04", 4));
  std::vector<uint8_t> tag(128, 0);
  std::memcpy(tag.data(), "TAGMy Song / Live  \x01", 20);
  Place(image, start + 40 * 208, tag);
  return image;
}

TEST_F(RawAnalyserTest, Mp3ChainEndsAtItsTagAndKeepsItsOwnOpenFile) {
  RawScanOptions.FindMPEGAudio = true;
  TCustomDirectory* root = Scan(Mp3Image());
  TCustomDirectory* mp3 = Subfolder(root, u"MP3");
  ASSERT_NE(mp3, nullptr);
  TRawFile* file = FindFile(mp3, 10);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Size, 40 * 208 + 128);
  EXPECT_EQ(file->GetName(), u"My Song _ Live.MP3");
  EXPECT_EQ(mp3->ChildCount(), 1u);
  // The signature inside the audio became a file of its own.
  EXPECT_NE(FindFile(Subfolder(root, u"ZIP"), 13), nullptr);
}

TEST_F(RawAnalyserTest, Mp3ChainsAreLookedForOnlyWhenAsked) {
  TCustomDirectory* root = Scan(Mp3Image());
  EXPECT_EQ(Subfolder(root, u"MP3"), nullptr);
}

// Where the scan takes its switches from: the main window's options object
// when there is one, else the values tools and tests set.
struct OptionSourceCase {
  const char* label;
  bool mainWindow;
  bool mainWindowAudio;
  bool fallbackAudio;
  bool expectMp3;
};

void PrintTo(const OptionSourceCase& c, std::ostream* os) { *os << c.label; }

class RawScanOptionSource : public RawAnalyserTest, public ::testing::WithParamInterface<OptionSourceCase> {};

TEST_P(RawScanOptionSource, DecidesWhetherMp3ChainsAreLookedFor) {
  const OptionSourceCase& c = GetParam();
  testsupport::FakeMainForm form;
  TOptions options;
  options.FindMPEGAudio = c.mainWindowAudio;
  form.Options = &options;
  std::unique_ptr<testsupport::ScopedMainForm> scoped;
  if (c.mainWindow) scoped = std::make_unique<testsupport::ScopedMainForm>(&form);
  RawScanOptions.FindMPEGAudio = c.fallbackAudio;
  TCustomDirectory* root = Scan(Mp3Image());
  EXPECT_EQ(Subfolder(root, u"MP3") != nullptr, c.expectMp3);
}

INSTANTIATE_TEST_SUITE_P(Options, RawScanOptionSource,
                         ::testing::Values(OptionSourceCase{"NoMainWindow", false, false, true, true},
                                           OptionSourceCase{"MainWindowOn", true, true, false, true},
                                           OptionSourceCase{"MainWindowOff", true, false, true, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// MPEG-2 packs of one 500-byte packet each from byte 100 of sector 20; the
// program end code stands at byte 300 of sector endSector.
std::vector<uint8_t> MpegImage(int64_t* endSector) {
  std::vector<uint8_t> image = RandomBytes(64 * kAnalyserSector, 9);
  size_t at = 20 * kAnalyserSector + 100;
  for (int pack = 0; pack < 12; ++pack) {
    std::vector<uint8_t> bytes(14 + 6 + 500, 0x55);
    const uint8_t head[] = {0, 0, 1, 0xBA, 0x44, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8};
    std::copy(std::begin(head), std::end(head), bytes.begin());
    const uint8_t packet[] = {0, 0, 1, 0xE0, 0x01, 0xF4};
    std::copy(std::begin(packet), std::end(packet), bytes.begin() + 14);
    Place(image, at, bytes);
    at += bytes.size();
  }
  // Pad up to byte 300 of a sector with one more packet.
  const size_t endAt = ((at + 6) / kAnalyserSector + 1) * kAnalyserSector + 300;
  const size_t padLength = endAt - at - 6;
  std::vector<uint8_t> pad(6 + padLength, 0x55);
  pad[0] = 0, pad[1] = 0, pad[2] = 1, pad[3] = 0xE0, pad[4] = static_cast<uint8_t>(padLength >> 8),
  pad[5] = static_cast<uint8_t>(padLength);
  Place(image, at, pad);
  Place(image, endAt, std::string("\x00\x00\x01\xB9", 4));
  *endSector = static_cast<int64_t>(endAt / kAnalyserSector);
  return image;
}

TEST_F(RawAnalyserTest, MpegRunEndsAfterItsEndCode) {
  RawScanOptions.FindMPEGVideo = true;
  int64_t endSector = 0;
  TCustomDirectory* root = Scan(MpegImage(&endSector));
  TCustomDirectory* mpg = Subfolder(root, u"MPG");
  ASSERT_NE(mpg, nullptr);
  TRawFile* file = FindFile(mpg, 20);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Size, (endSector - 20) * 512 + 304);
  EXPECT_EQ(mpg->ChildCount(), 1u);
}

// Through the scan loop, as the device scans and the lost-data searches feed
// it, a sector comes with enough bytes behind it for the largest packet
// (6 + 65535 bytes) that can follow a pack header.
TEST_F(RawAnalyserTest, ScanLoopShowsAPackItsLargestPacket) {
  RawScanOptions.FindMPEGVideo = true;
  std::vector<uint8_t> stream = {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0, 1, 0, 0, 1, 0xE0, 0xFF, 0xFF};
  stream.resize(stream.size() + 0xFFFF, 0x55);
  const uint8_t tail[] = {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0, 1, 0, 0, 1, 0xE0, 0, 2, 7, 7, 0, 0, 1, 0xB9};
  stream.insert(stream.end(), std::begin(tail), std::end(tail));
  std::vector<uint8_t> image(4400 * kAnalyserSector, 0);
  constexpr int64_t kStart = 2040;  // the pack begins near the end of a scan block
  Place(image, kStart * kAnalyserSector, stream);
  testsupport::MemoryDevice memory(image);
  TRawScanAnalyser raw(nullptr, &db);
  EXPECT_GE(raw.LookAheadBytes(), 6u + 0xFFFF + 12 + 4);
  raw.Start(memory);
  ASSERT_TRUE(RunScanLoop(memory, {0, memory.TotalSec}, {&raw}));
  raw.Stop(false);
  std::unique_ptr<TRawDrive> found = raw.TakeDrive();
  ASSERT_NE(found, nullptr);
  TRawFile* file = FindFile(Subfolder(found->RootDir.get(), u"MPG"), kStart);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Size, static_cast<int64_t>(stream.size()));
}

// The scan loop's workers mark the sectors ahead and the analysis skips
// what the marks rule out: it must find exactly what the analysis of every
// sector finds, with MP3 chains, MPEG runs and signatures across block
// edges, over random filler in which the shipped signatures match by
// chance.
TEST_F(RawAnalyserTest, MarkedScanOnWorkersFindsWhatTheFullScanFinds) {
  TFileSigDataBase shipped;
  shipped.FileName = std::string(TEST_APP_DIR) + "/filesig.db";
  ASSERT_EQ(shipped.Reload(), TFileSigLoadResult::Loaded);
  shipped.SortAndIndex();
  RawScanOptions.FindMPEGAudio = true;
  RawScanOptions.FindMPEGVideo = true;
  std::vector<uint8_t> image = RandomBytes(20 * 2048 * kAnalyserSector, 31);
  int64_t mpegEnd = 0;
  const std::vector<uint8_t> mpeg = MpegImage(&mpegEnd);
  Place(image, 4000 * kAnalyserSector, std::vector<uint8_t>(mpeg.begin() + 20 * kAnalyserSector, mpeg.end()));
  Place(image, 6140 * kAnalyserSector, PythonZip(OfficeNames(9)));
  const std::vector<uint8_t> mp3 = rawscantest::LameMp3("Edge");
  if (!mp3.empty()) Place(image, 2040 * kAnalyserSector + 77, mp3);
  const rawscantest::MpegStreams streams = rawscantest::FfmpegStreams();
  if (!streams.mpeg2.empty()) Place(image, 8190 * kAnalyserSector, streams.mpeg2);

  // 2048-byte sectors as a disc's lost-data search hands them.
  for (uint16_t bps : {uint16_t{512}, uint16_t{2048}}) {
    SCOPED_TRACE(bps);
    std::vector<std::string> found[2];
    for (int workers : {0, 3}) {
      SCOPED_TRACE(workers);
      testsupport::MemoryDevice memory(image, bps);
      memory.Concurrent = true;
      TRawScanAnalyser raw(nullptr, &shipped);
      raw.Start(memory);
      TScanRange range{0, memory.TotalSec};
      range.Workers = workers;
      ASSERT_EQ(RunScan(memory, range, {&raw}), TScanEnd::Completed);
      raw.Stop(false);
      std::unique_ptr<TRawDrive> drive = raw.TakeDrive();
      found[workers ? 1 : 0] = rawscantest::Finds(drive.get());
    }
    EXPECT_GT(found[0].size(), 3u);
    EXPECT_EQ(found[1], found[0]);
  }
}

// The saved bytes of a found file.
std::vector<uint8_t> Saved(TRawFile& file) {
  testsupport::TempDir out;
  EXPECT_TRUE(file.SaveTo(out.Path()));
  return testsupport::ReadFileBytes(out.File(Utf16ToUtf8(file.GetName())));
}

TEST_F(RawAnalyserTest, LameMp3EndsAtItsTagAndIsNamedAfterItsTitle) {
  const std::vector<uint8_t> mp3 = rawscantest::LameMp3("Test Tone");
  if (mp3.empty()) GTEST_SKIP() << "lame is not installed";
  RawScanOptions.FindMPEGAudio = true;
  std::vector<uint8_t> image = RandomBytes(64 * kAnalyserSector, 21);
  Place(image, 10 * kAnalyserSector, mp3);
  TCustomDirectory* mp3Folder = Subfolder(Scan(image), u"MP3");
  ASSERT_NE(mp3Folder, nullptr);
  ASSERT_EQ(mp3Folder->ChildCount(), 1u);
  TRawFile* file = FindFile(mp3Folder, 10);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->GetName(), u"Test Tone.MP3");
  EXPECT_EQ(file->Size, static_cast<int64_t>(mp3.size()));
  EXPECT_EQ(Saved(*file), mp3);
}

// ffmpeg writes no program end code, so a run ends at the first byte after
// the stream that is no start code: in the sector that holds it, which the
// file then covers to its end.
TEST_F(RawAnalyserTest, FfmpegProgramStreamsRunToTheSectorAfterTheirLastPack) {
  const rawscantest::MpegStreams streams = rawscantest::FfmpegStreams();
  if (streams.mpeg1.empty() || streams.mpeg2.empty()) GTEST_SKIP() << "ffmpeg is not installed";
  RawScanOptions.FindMPEGVideo = true;
  for (const std::vector<uint8_t>* stream : {&streams.mpeg1, &streams.mpeg2}) {
    SCOPED_TRACE(stream == &streams.mpeg1 ? "MPEG-1" : "MPEG-2");
    std::vector<uint8_t> image = RandomBytes(100 * kAnalyserSector, 22);
    Place(image, 20 * kAnalyserSector, *stream);
    TCustomDirectory* mpg = Subfolder(Scan(image), u"MPG");
    ASSERT_NE(mpg, nullptr);
    ASSERT_EQ(mpg->ChildCount(), 1u);
    TRawFile* file = FindFile(mpg, 20);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Size, static_cast<int64_t>((stream->size() / kAnalyserSector + 1) * kAnalyserSector));
    const std::vector<uint8_t> saved = Saved(*file);
    ASSERT_GE(saved.size(), stream->size());
    EXPECT_TRUE(std::equal(stream->begin(), stream->end(), saved.begin()));
  }
}

TEST_F(RawAnalyserTest, ZipsWithOfficeEntriesAreRetyped) {
  const std::vector<uint8_t> nine = PythonZip(OfficeNames(9));
  const std::vector<uint8_t> eight = PythonZip(OfficeNames(8));
  std::vector<std::string> noProps = OfficeNames(10);
  noProps[1] = "other/app.xml";
  const std::vector<uint8_t> withoutProps = PythonZip(noProps);
  std::vector<uint8_t> image(400 * kAnalyserSector, 0);
  Place(image, 10 * kAnalyserSector, nine);
  Place(image, 100 * kAnalyserSector, eight);
  Place(image, 200 * kAnalyserSector, withoutProps);
  TCustomDirectory* root = Scan(image);
  TCustomDirectory* docx = Subfolder(root, u"DOCX");
  ASSERT_NE(docx, nullptr);
  ASSERT_EQ(docx->ChildCount(), 1u);
  TRawFile* retyped = FindFile(docx, 10);
  ASSERT_NE(retyped, nullptr);
  EXPECT_EQ(retyped->GetName(), u"sector 10.DOCX");
  EXPECT_EQ(retyped->Size, static_cast<int64_t>(nine.size()));
  EXPECT_EQ(retyped->Condition, icGood);
  EXPECT_EQ(retyped->Parent, docx);
  TCustomDirectory* zip = Subfolder(root, u"ZIP");
  ASSERT_NE(zip, nullptr);
  EXPECT_EQ(zip->ChildCount(), 2u);
  EXPECT_EQ(FindFile(zip, 100)->Size, static_cast<int64_t>(eight.size()));
  EXPECT_NE(FindFile(zip, 200), nullptr);
  EXPECT_EQ(FindFile(zip, 10), nullptr);
}

TEST_F(RawAnalyserTest, CompoundFilesAreTypedByTheirRootStreams) {
  const rawscantest::CfbImage word =
      rawscantest::CfbWriter::Build({rawscantest::CfbNode::Stream(u"WordDocument")});
  std::vector<uint8_t> image(100 * kAnalyserSector, 0);
  Place(image, 10 * kAnalyserSector, word.bytes);
  TCustomDirectory* root = Scan(image);
  TCustomDirectory* doc = Subfolder(root, u"DOC");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(FindFile(doc, 10)->GetName(), u"sector 10.DOC");
  // It ends after its last sector in use, not at the end of the scan.
  EXPECT_EQ(FindFile(doc, 10)->Size, static_cast<int64_t>(word.bytes.size()));
  TCustomDirectory* mof = Subfolder(root, u"MOF");
  ASSERT_NE(mof, nullptr);
  EXPECT_EQ(mof->ChildCount(), 0u);
}

// Real files made by outside tools, placed at known sectors over random
// filler, found with the program's own database and saved: each saved file
// begins with the placed bytes, and ZIP-based files end where they end.
TEST(RawScanImageTest, SavedFilesHoldThePlacedFiles) {
  if (!testsupport::HaveProgram("convert")) GTEST_SKIP() << "imagemagick is not installed";
  testsupport::LogCapture log;
  testsupport::RecordingMessageBox shown;
  TFileSigDataBase db;
  db.FileName = std::string(TEST_APP_DIR) + "/filesig.db";
  ASSERT_EQ(db.Reload(), TFileSigLoadResult::Loaded);
  db.SortAndIndex();
  testsupport::TempDir dir;
  ASSERT_EQ(testsupport::Run({"convert", "-size", "64x48", "plasma:fractal", dir.File("a.jpg")}), 0);
  ASSERT_EQ(testsupport::Run({"convert", "-size", "40x30", "gradient:red-blue", dir.File("b.png")}), 0);
  struct Placed {
    int64_t sector;
    std::vector<uint8_t> bytes;
    bool exact;
  };
  const std::vector<Placed> placed = {
      {40, testsupport::ReadFileBytes(dir.File("a.jpg")), false},
      {300, testsupport::ReadFileBytes(dir.File("b.png")), false},
      {500, PythonZip(OfficeNames(12)), true},
      {700, PythonZip({"a.txt", "b.txt"}), true},
  };
  std::vector<uint8_t> image = rawscantest::QuietFiller(1024, 3);
  for (const Placed& p : placed) Place(image, static_cast<size_t>(p.sector) * kAnalyserSector, p.bytes);
  testsupport::MemoryDevice device(image);
  TRawAnalyser analyser(&db);
  analyser.AnalyseSecStart(&device);
  ScanDevice(analyser, device);
  analyser.AnalyseSecStop(false);
  std::unique_ptr<TRawDrive> drive = analyser.TakeDrive();
  ASSERT_NE(drive, nullptr);
  EXPECT_EQ(analyser.FilesFound, static_cast<int64_t>(placed.size()));
  testsupport::TempDir out;
  for (const Placed& p : placed) {
    TRawFile* found = nullptr;
    for (size_t i = 0; i < drive->RootDir->ChildCount() && !found; ++i)
      found = FindFile(drive->RootDir->Child(i)->AsDirectory(), p.sector);
    ASSERT_NE(found, nullptr) << p.sector;
    ASSERT_TRUE(found->SaveTo(out.Path())) << p.sector;
    const std::vector<uint8_t> saved = testsupport::ReadFileBytes(out.File(Utf16ToUtf8(found->GetName())));
    ASSERT_GE(saved.size(), p.bytes.size()) << p.sector;
    EXPECT_TRUE(std::equal(p.bytes.begin(), p.bytes.end(), saved.begin())) << p.sector;
    if (p.exact) {
      EXPECT_EQ(saved.size(), p.bytes.size()) << p.sector;
    }
  }
}

}  // namespace
