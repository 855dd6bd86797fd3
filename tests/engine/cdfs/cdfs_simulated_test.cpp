// A CD drive of this computer (the simulated drive behind the SCSI
// transport) with data and audio tracks in one or two sessions: detection,
// the folders, saving a data file and saving audio tracks as WAVE files
// that sox reads and whose samples are the disc's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/cdfs/cdfsdirectory.h"
#include "engine/cdfs/cdfsdrive.h"
#include "engine/cdfs/cdfsfile.h"
#include "engine/cdfs/wavwriter.h"
#include "engine/devices/devicelist.h"
#include "engine/devices/localdevice.h"
#include "engine/devices/sectorio.h"
#include "engine/diskio/ldiskio.h"
#include "engine/diskio/pdiskio.h"
#include "engine/diskio/simulatedcd.h"
#include "engine/model/drivelist.h"
#include "engine/model/savecontext.h"
#include "core/textconv.h"
#include "tests/engine/cdfs/cdfixture.h"
#include "tests/engine/diskio/diskiotestutil.h"
#include "tests/support/fakesystree.h"
#include "tests/support/testsupport.h"

namespace {

using cdtest::Bytes;
using cdtest::ChildNames;
using cdtest::Folder;
using testsupport::FakeSystemTree;

// Lengths in sectors of 2352 bytes, 75 to the second: 300 sectors are 705600 bytes or 4 seconds of
// sound.
constexpr uint32_t kAudio2 = 300, kAudio3 = 200;
// Not a multiple of 2048: 146 full sectors and 992 bytes of another, so saving has to stop inside
// a sector.
constexpr size_t kBigBytes = 300000;

// Puts an optical drive into a fake system tree and serves its disc from a simulated transport. A
// test chooses the disc, calls Detect() and works on the drive it returns.
class SimulatedCdDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    iso = diskiotest::MakeIso(dir, "disc", kBigBytes);
    if (iso.empty()) GTEST_SKIP() << "xorriso is not installed";
    // Just one blank sector to back the device; the tracks come from the transport set up below.
    testsupport::WriteFileBytes(dir.File("sr0.img"), Bytes(2048));
    FakeSystemTree::DiskOptions optical;
    optical.removable = true;
    optical.logicalBlockSize = 2048;
    tree.AddDeviceImage("sr0", dir.File("sr0.img"), optical);
    pio = std::make_unique<TPDiskIO>(tree.Roots());
    lio = std::make_unique<TLDiskIO>(tree.Roots());
    // The factory runs when a transport is asked for, not here, so a test can still set
    // secondSession before it calls Detect(). Tracks are numbered in the order they are added.
    lio->SetTransportFactory([this](const VolumeEntry&) {
      auto t = std::make_unique<SimulatedCdTransport>();
      t->AddDataTrack(iso, 1);
      t->AddAudioTrack(kAudio2, 1);
      t->AddAudioTrack(kAudio3, 1);
      if (secondSession) t->AddDataTrack(iso, 2);
      return t;
    });
    // The globals do not own the objects. They have to be set before detection and are cleared in
    // TearDown, before the unique_ptrs delete what they point to.
    PDiskIO = pio.get();
    LDiskIO = lio.get();
  }
  void TearDown() override {
    PDiskIO = nullptr;
    LDiskIO = nullptr;
  }

  // Detects the devices and the CD drive on the CD device.
  TCDFSDrive* Detect() {
    devices.DetectDevices(nullptr);
    for (int i = 0; i < devices.Count(); ++i)
      if (devices.Items(i)->DeviceType == dtCDROM) drives.DetectDrives(devices.Items(i));
    // Null unless exactly one drive was found and it is a CD drive, so callers assert on the
    // result before using it.
    return drives.Count() == 1 ? dynamic_cast<TCDFSDrive*>(drives.Items(0)) : nullptr;
  }

  // The order matters: tree is initialized from dir, and on destruction the drives and devices go
  // before the disk I/O objects and the files below them.
  testsupport::TempDir dir;
  FakeSystemTree tree{dir.File("root")};
  std::string iso;
  bool secondSession = false;
  std::unique_ptr<TPDiskIO> pio;
  std::unique_ptr<TLDiskIO> lio;
  diskiotest::LogCapture log;
  TDeviceList devices;
  TDriveList drives;
};


TEST_F(SimulatedCdDrive, HybridDiscFoldersAndDataFile) {
  TCDFSDrive* cd = Detect();
  ASSERT_NE(cd, nullptr) << log.All();
  // The parts of the name are separated by carriage returns.
  EXPECT_EQ(cd->GetFileSystemName(), u"Hybrid\rCD\r1 session(s)\r1 data track(s)\r2 audio track(s)");
  cd->BuildTrackFolders();
  TCDFSDirectory* session = Folder(cd->RootDir->Child(0));
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(ChildNames(session),
            (std::vector<std::u16string>{u"Track 1 (Data)", u"Audio track 2.wav", u"Audio track 3.wav"}));
  EXPECT_EQ(session->Child(1)->AsFile()->Size, int64_t{kAudio2} * 2352);
  TCDFSDirectory* track = Folder(session->Child(0));
  EXPECT_EQ(ChildNames(track), (std::vector<std::u16string>{u"ISO9660-Primary", u"ISO9660-Supplementary"}));
  TCDFSDirectory* joliet = Folder(track->Child(1));
  // The children of the volume folder are read on request, so this comes before the search by
  // name.
  ASSERT_TRUE(joliet->TryReadChildren());
  TCustomItem* big = joliet->FindChildByName(u"big.bin", false, kBigBytes);
  ASSERT_NE(big, nullptr);
  const std::string out = dir.File("out");
  std::filesystem::create_directories(out);
  ASSERT_TRUE(big->AsFile()->SaveTo(out + "/"));
  EXPECT_EQ(testsupport::ReadFileBytes(out + "/big.bin"), diskiotest::Pattern(0, kBigBytes));
}

TEST_F(SimulatedCdDrive, AudioTracksSaveAsWaveFiles) {
  TCDFSDrive* cd = Detect();
  ASSERT_NE(cd, nullptr) << log.All();
  cd->BuildTrackFolders();
  TCDFSDirectory* session = Folder(cd->RootDir->Child(0));
  const std::string out = dir.File("wav");
  std::filesystem::create_directories(out);
  // A second copy of the disc with the same tracks in the same order, so that a sector number of
  // the drive means the same sector here.
  SimulatedCdTransport reference;
  reference.AddDataTrack(iso);
  reference.AddAudioTrack(kAudio2);
  reference.AddAudioTrack(kAudio3);
  // Child 0 is the data track; 1 and 2 are audio tracks 2 and 3.
  for (size_t i : {1, 2}) {
    auto* track = dynamic_cast<TCDFSFile*>(session->Child(i));
    ASSERT_TRUE(track->SaveTo(out + "/")) << log.All();
    const Bytes wav = testsupport::ReadFileBytes(out + "/" + Utf16ToUtf8(track->Name));
    const uint32_t sectors = i == 1 ? kAudio2 : kAudio3;
    ASSERT_EQ(wav.size(), kWavHeaderBytes + size_t{sectors} * 2352);
    uint8_t header[kWavHeaderBytes];
    TWavWriter::MakeHeader(sectors * 2352, header);
    EXPECT_EQ(Bytes(wav.begin(), wav.begin() + kWavHeaderBytes), Bytes(header, header + kWavHeaderBytes));
    // Sample for sample the disc's audio.
    Bytes expected(2352);
    for (uint32_t s = 0; s < sectors; ++s) {
      // AudioSector takes a sector number of the whole disc, hence the track's start is added.
      reference.AudioSector(track->StartSector + s, expected.data());
      ASSERT_TRUE(std::equal(expected.begin(), expected.end(), wav.begin() + kWavHeaderBytes + size_t{s} * 2352))
          << "sector " << s;
    }
    if (testsupport::HaveProgram("soxi")) {
      const std::string path = out + "/" + Utf16ToUtf8(track->Name);
      struct Query {
        const char* option;
        // A sector holds 2352 / 4 = 588 stereo samples of 16 bits, so 300 sectors must give
        // 176400, which is 4 seconds at 44100 Hz.
        std::string want;
      } queries[] = {{"-c", "2"}, {"-r", "44100"}, {"-b", "16"}, {"-s", std::to_string(sectors * 588)},
                     {"-e", "Signed Integer PCM"}};
      for (const Query& q : queries) {
        std::string answer;
        ASSERT_EQ(testsupport::Run({"soxi", q.option, path}, &answer), 0) << q.option;
        EXPECT_EQ(answer, q.want + "\n") << q.option;
      }
    }
  }
}

TEST_F(SimulatedCdDrive, SecondSessionHasItsOwnFolder) {
  secondSession = true;
  TCDFSDrive* cd = Detect();
  ASSERT_NE(cd, nullptr) << log.All();
  EXPECT_EQ(cd->Sessions, 2);
  cd->BuildTrackFolders();
  EXPECT_EQ(ChildNames(cd->RootDir.get()), (std::vector<std::u16string>{u"Session 1", u"Session 2"}));
  TCDFSDirectory* second = Folder(cd->RootDir->Child(1));
  // Track numbers run on across sessions: after data track 1 and audio tracks 2 and 3, the second
  // session starts with 4.
  ASSERT_EQ(ChildNames(second), std::vector<std::u16string>{u"Track 4 (Data)"});
  TCDFSDirectory* track = Folder(second->Child(0));
  // The second session's ISO was made for sector 0: its volumes are found
  // at its own sector 16, their directories point into the first track.
  EXPECT_EQ(ChildNames(track), (std::vector<std::u16string>{u"ISO9660-Primary", u"ISO9660-Supplementary"}));
  // The audio track before the second session ends at the first session's
  // lead-out, not at the next track.
  EXPECT_EQ(Folder(cd->RootDir->Child(0))->Child(2)->AsFile()->Size, int64_t{kAudio3} * 2352);
}

TEST_F(SimulatedCdDrive, AudioOfAnImageCannotBeRead) {
  cdtest::Disc disc(100);
  // One audio track from sector 0 to the lead-out at 100, described alike in both tables of
  // contents. The drive sits on a memory device instead of the simulated transport.
  cdtest::DiscDrive image(disc, cdtest::TrackList({{1, false, 0}}, 100), cdtest::FullToc({{1, false, 0}}, {{1, 100}}));
  image.drive.BuildTrackFolders();
  auto* track = dynamic_cast<TCDFSFile*>(Folder(image.drive.RootDir->Child(0))->Child(0));
  ASSERT_NE(track, nullptr);
  const std::string out = dir.File("none");
  std::filesystem::create_directories(out);
  // SaveContext is shared beyond this test, so the flag is put back right after the save.
  SaveContext.IgnoreWriteErrors = true;
  EXPECT_FALSE(track->SaveTo(out + "/"));
  SaveContext.IgnoreWriteErrors = false;
  // Nothing that could pass for a saved track is left behind.
  EXPECT_FALSE(std::filesystem::exists(out + "/Audio track 1.wav"));
}

}  // namespace
