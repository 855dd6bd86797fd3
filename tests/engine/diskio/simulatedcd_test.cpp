/*
 * Checks the simulated optical drive through the code that uses it: first TIoctlScsi alone, then
 * TLDiskIO with a factory that hands out simulated drives. The disc combines a real ISO image with
 * generated audio tracks, so expected addresses are computed from the size of the image. Two small
 * parsers turn the raw tables of contents into lists that can be compared entry by entry. The
 * later tests replace or disturb the transport to see how errors, a changed medium and a lost
 * drive reach the caller.
 */
#include "engine/diskio/simulatedcd.h"

#include <gtest/gtest.h>

#include "engine/diskio/ioctlscsi.h"
#include "engine/diskio/ldiskio.h"
#include "tests/engine/diskio/diskiotestutil.h"

namespace {

using diskiotest::LogCapture;
using diskiotest::SimulatedDisc;
using Bytes = std::vector<uint8_t>;

uint32_t BE32(const uint8_t* p) { return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]; }

struct TocTrack {
  int number;
  uint8_t control;
  uint32_t start;
};

// Track descriptors of a format-0 TOC, lead-out included.
std::vector<TocTrack> PlainTracks(const Bytes& toc) {
  std::vector<TocTrack> v;
  // The length field does not count its own two bytes, so the table ends at length + 2. With four
  // descriptors it holds 34, the table is 36 bytes long, and the last descriptor starts at 28.
  const size_t length = (size_t{toc[0]} << 8) | toc[1];
  for (size_t at = 4; at + 8 <= length + 2; at += 8) v.push_back({toc[at + 2], toc[at + 1], BE32(&toc[at + 4])});
  return v;
}

// Track points (1 to 99) of a full TOC with their sessions, start = MSF - 150.
struct FullPoint {
  int session, point;
  uint8_t control;
  uint32_t value;  // tracks and A2: the address; A0, A1: PMIN
};
// Walks the 11-byte descriptors: byte 0 is the session, byte 1 the control value, byte 3 the
// point, and bytes 8 to 10 a minute, second and frame.
std::vector<FullPoint> FullPoints(const Bytes& toc) {
  std::vector<FullPoint> v;
  const size_t length = (size_t{toc[0]} << 8) | toc[1];
  for (size_t at = 4; at + 11 <= length + 2; at += 11) {
    const uint8_t* d = &toc[at];
    // A second has 75 frames and a minute 4500. Address 0 is at 0:2:0, which makes 150 frames,
    // hence the 150 taken off below.
    const uint32_t msf = uint32_t{d[8]} * 4500 + uint32_t{d[9]} * 75 + d[10];
    // For the points A0 and A1, byte 8 carries a track or session-type value and not a time, so it
    // is passed on as it is.
    const bool address = (d[3] >= 1 && d[3] <= 99) || d[3] == 0xA2;
    v.push_back({d[0], d[3], d[1], address ? msf - 150 : d[8]});
  }
  return v;
}

class SimulatedCdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    iso = diskiotest::MakeIso(dir, "disc");
    if (iso.empty()) GTEST_SKIP() << "xorriso is not installed or failed";
    // Every later address is expressed through this count, because the size of the generated image
    // is not fixed in the test.
    isoSectors = static_cast<uint32_t>(std::filesystem::file_size(iso) / 2048);
    ASSERT_EQ(page.Allocate(0x200000), 0);
    ASSERT_TRUE(scsi.SetAlignedDataBuf(page.Data(), 0x200000));
  }
  testsupport::TempDir dir;
  std::string iso;
  uint32_t isoSectors = 0;
  PageBuffer page;
  TIoctlScsi scsi;
  LogCapture log;
};

TEST_F(SimulatedCdTest, TablesOfContentsOfAHybridDisc) {
  SimulatedCdTransport drive;
  ASSERT_TRUE(drive.AddDataTrack(iso));
  drive.AddAudioTrack(300);
  drive.AddAudioTrack(200);
  scsi.SetDeviceHandle(&drive);

  Bytes toc(804), full(1104);
  ASSERT_TRUE(scsi.readTOC(toc.data()));
  // Two bytes for the first and last track number and 8 for each of four descriptors, three tracks
  // and the lead-out, make 34.
  EXPECT_EQ(toc[0] * 256 + toc[1], 2 + 8 * 4);
  EXPECT_EQ(toc[2], 1);
  EXPECT_EQ(toc[3], 3);
  const auto tracks = PlainTracks(toc);
  ASSERT_EQ(tracks.size(), 4u);
  // Each track starts where the one before it ends: the audio tracks add 300 and 200 sectors, so
  // the lead-out (0xAA) lies at isoSectors + 500. Control is 0x14 for the data track and 0x10 for
  // audio.
  const TocTrack want[] = {{1, 0x14, 0}, {2, 0x10, isoSectors}, {3, 0x10, isoSectors + 300}, {0xAA, 0x10, isoSectors + 500}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(tracks[i].number, want[i].number);
    EXPECT_EQ(tracks[i].control, want[i].control);
    EXPECT_EQ(tracks[i].start, want[i].start);
  }

  ASSERT_TRUE(scsi.readTOCFull(full.data()));
  // Six descriptors of 11 bytes, for the points A0, A1, A2 and three tracks, plus the two session
  // numbers. With the length field itself the table takes 70 bytes.
  EXPECT_EQ(full[0] * 256 + full[1], 2 + 11 * 6);
  EXPECT_EQ(full[2], 1);
  EXPECT_EQ(full[3], 1);
  const auto points = FullPoints(full);
  const FullPoint wantPoints[] = {{1, 0xA0, 0x14, 1}, {1, 0xA1, 0x10, 3}, {1, 0xA2, 0x10, isoSectors + 500},
                                  {1, 1, 0x14, 0},    {1, 2, 0x10, isoSectors}, {1, 3, 0x10, isoSectors + 300}};
  ASSERT_EQ(points.size(), std::size(wantPoints));
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(points[i].session, wantPoints[i].session) << i;
    EXPECT_EQ(points[i].point, wantPoints[i].point) << i;
    EXPECT_EQ(points[i].control, wantPoints[i].control) << i;
    EXPECT_EQ(points[i].value, wantPoints[i].value) << i;
  }
  // The track from 0:2:0 starts at address 0.
  EXPECT_EQ(full[4 + 33 + 8], 0);
  // The three descriptors for A0, A1 and A2 take 33 bytes after the 4-byte header, so 4 + 33 is
  // where the descriptor of track 1 begins.
  EXPECT_EQ(full[4 + 33 + 9], 2);
  EXPECT_EQ(full[4 + 33 + 10], 0);
  // The remainder of the caller's buffer stays zero.
  EXPECT_TRUE(std::all_of(full.begin() + 70, full.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(SimulatedCdTest, SecondSessionStartsAfterTheGap) {
  SimulatedCdTransport drive;
  drive.AddAudioTrack(1000, 1);
  ASSERT_TRUE(drive.AddDataTrack(iso, 2));
  scsi.SetDeviceHandle(&drive);
  Bytes full(1104);
  ASSERT_TRUE(scsi.readTOCFull(full.data()));
  EXPECT_EQ(full[2], 1);
  EXPECT_EQ(full[3], 2);
  // The second session begins after the 1000 audio sectors and the gap, not directly behind the
  // first.
  const uint32_t second = 1000 + SimulatedCdTransport::kSessionGap;
  EXPECT_EQ(drive.TrackStart(1), second);
  std::vector<std::pair<int, uint32_t>> tracks;
  // Keeps only real tracks; the A0, A1 and A2 entries appear in each session and would confuse the
  // comparison.
  for (const auto& p : FullPoints(full))
    if (p.point >= 1 && p.point <= 99) tracks.emplace_back(p.session, p.value);
  EXPECT_EQ(tracks, (std::vector<std::pair<int, uint32_t>>{{1, 0}, {2, second}}));
  uint32_t lba = 0, len = 0;
  ASSERT_TRUE(scsi.readCapacity(lba, len));
  EXPECT_EQ(lba, second + isoSectors - 1);
  // The gap between the sessions cannot be read.
  Bytes out(2352);
  EXPECT_FALSE(scsi.readAudioCDSectors(out.data(), 1000, 1));
}

// The whole path: a fake tree with an optical drive, TLDiskIO over the
// simulated drive with a 64 KiB adapter limit.
class SimulatedCdDriveTest : public SimulatedCdTest {
 protected:
  void SetUp() override {
    SimulatedCdTest::SetUp();
    // A skip in the base SetUp returns only from that function, so this one has to stop by itself
    // when there is no image.
    if (iso.empty()) return;
    tree = std::make_unique<testsupport::FakeSystemTree>(dir.File("root"));
    tree->AddDeviceImage("sr0", iso);
    disc.iso = iso;
    disc.audioTracks = {300, 200};
    io = std::make_unique<TLDiskIO>(tree->Roots());
    // The factory captures this and supplies a transport whenever the object opens the drive; disc
    // keeps count of them in made and points to the newest through last.
    io->SetTransportFactory([this](const VolumeEntry&) { return disc.Make(); });
  }
  static constexpr int kDrive = 3;  // C:
  std::unique_ptr<testsupport::FakeSystemTree> tree;
  SimulatedDisc disc;
  // Declared last and so destroyed first, while the disc and the tree that its factory and paths
  // refer to still exist.
  std::unique_ptr<TLDiskIO> io;
};

TEST_F(SimulatedCdDriveTest, GeometryTocDataAndAudio) {
  TLDriveGeometry g;
  ASSERT_TRUE(io->GetGeometry(kDrive, g));
  EXPECT_EQ(g.MediaClass, mcCdDvd);
  EXPECT_EQ(g.Removable, 1);
  EXPECT_EQ(g.BytesPerSector, 2048u);
  EXPECT_EQ(g.TotalSectors, isoSectors + 500);  // READ CAPACITY: last address + 1
  EXPECT_EQ(g.DiskGeometry.TracksPerCylinder, 64u);
  EXPECT_EQ(g.DiskGeometry.SectorsPerTrack, 32u);

  Bytes toc(804), full(1104);
  ASSERT_TRUE(io->ReadTOC(kDrive, toc.data(), full.data()));
  // Three tracks and the lead-out here; the full table adds the three pointer entries to the
  // tracks and so has six.
  EXPECT_EQ(PlainTracks(toc).size(), 4u);
  EXPECT_EQ(FullPoints(full).size(), 6u);

  // Data across several 32-block commands, compared with the image.
  const Bytes image = testsupport::ReadFileBytes(iso);
  Bytes data(100 * 2048);
  // At 64 KiB per command, 100 sectors take three commands of 32 and one of 4.
  ASSERT_TRUE(io->ReadSectors(kDrive, 100, data.data(), 10)) << log.All();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), image.begin() + 10 * 2048));
  EXPECT_TRUE(log.Has("resized aligneddataSize to 65536"));

  // Audio across the 27-block commands of the second track.
  Bytes audio(60 * 2352), want(2352);
  // 60 raw sectors take commands of 27, 27 and 6, so the comparison below crosses two command
  // borders.
  ASSERT_TRUE(io->ReadAudioSectors(kDrive, isoSectors + 5, audio.data(), 60));
  for (uint32_t i = 0; i < 60; ++i) {
    disc.last->AudioSector(isoSectors + 5 + i, want.data());
    ASSERT_TRUE(std::equal(want.begin(), want.end(), audio.begin() + size_t{i} * 2352)) << i;
  }
  // Guards against a silent generator: if both sides were all zeros, the loop above would pass
  // without proving anything.
  EXPECT_NE(audio, Bytes(audio.size(), 0));
}

TEST_F(SimulatedCdDriveTest, MediaChangeFailsOnceThenTheDriveIsReopened) {
  Bytes data(2048);
  // Opens the drive, so that there is a transport to signal and the count taken next includes it.
  ASSERT_TRUE(io->ReadSectors(kDrive, 1, data.data(), 16));
  const int made = disc.made;
  disc.last->SignalMediaChange();
  EXPECT_FALSE(io->ReadSectors(kDrive, 1, data.data(), 16));
  EXPECT_TRUE(log.Has("sptdwb.sptd.ScsiStatus=2, sensebuf=70 00 06 00 00 00 00 0A 00 00 00 00 28 00"));
  ASSERT_TRUE(io->ReadSectors(kDrive, 1, data.data(), 16));
  EXPECT_EQ(disc.made, made + 2);  // the geometry query and the reopened drive
}

TEST_F(SimulatedCdDriveTest, VanishedDriveFailsEveryRead) {
  Bytes data(2048);
  ASSERT_TRUE(io->ReadSectors(kDrive, 1, data.data(), 0));
  disc.last->Disconnect();
  EXPECT_FALSE(io->ReadSectors(kDrive, 1, data.data(), 0));
  // From here on the factory returns a null transport, so opening the drive again must fail
  // cleanly and not only the command.
  io->SetTransportFactory([](const VolumeEntry&) { return std::unique_ptr<ScsiTransport>(); });
  EXPECT_FALSE(io->ReadSectors(kDrive, 1, data.data(), 0));
  TLDriveGeometry g;
  EXPECT_FALSE(io->GetGeometry(kDrive, g));
  EXPECT_TRUE(log.Has("TLDiskIO.ReadSectors: drive 3 cannot be read"));
}

// A drive whose every command ends in a hardware error (a drive without a
// disc answers MEDIUM NOT PRESENT instead and has no geometry at all).
class BrokenCdTransport : public SimulatedCdTransport {
 public:
  ScsiResult Execute(const ScsiCommand&) override {
    ScsiResult r;
    r.status = kScsiStatusCheckCondition;
    // Fixed-format sense data: byte 7 counts the bytes that follow it, and 8 + 10 gives these 18.
    r.senseLength = 18;
    r.sense[0] = 0x70;
    r.sense[2] = 0x04;  // HARDWARE ERROR
    r.sense[7] = 0x0A;
    r.sense[12] = 0x44;  // internal target failure
    return r;
  }
};

TEST_F(SimulatedCdDriveTest, TotalComesFromTheGeometryWhenCapacityFails) {
  // 16 MiB are 8192 sectors of 2048 bytes, exactly 4 cylinders of 64 * 32, so the total built from
  // the geometry loses nothing by rounding.
  tree->AddDevice("sr1", 16 << 20);  // D:, a drive that answers no command
  io->CloseHandles();
  io->SetTransportFactory([](const VolumeEntry&) { return std::make_unique<BrokenCdTransport>(); });
  TLDriveGeometry g;
  // Succeeds although each command fails: the capacity query is logged as failed and the total
  // falls back on the geometry.
  ASSERT_TRUE(io->GetGeometry(4, g));
  EXPECT_EQ(g.MediaClass, mcCdDvd);
  EXPECT_EQ(g.TotalSectors, 4u * 64 * 32);  // 4 cylinders of 64 x 32 sectors
  EXPECT_TRUE(log.Has("TIoctlScsi.readCapacity: result=0"));
  EXPECT_TRUE(log.Has("sensebuf=70 00 04 00 00 00 00 0A 00 00 00 00 44 00"));
}

}  // namespace
