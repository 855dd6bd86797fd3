// An ISO image file opened as a device is a disc in a CD drive: no
// questions, 2048-byte sectors, one data track in one session over the
// whole image, and drive detection gives it a CD drive with its volumes.
#include "engine/devices/isoimage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/cdfs/cdtoc.h"
#include "engine/detect/volumekind.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/model/drivelist.h"
#include "tests/engine/cdfs/cdfixture.h"
#include "tests/support/logcapture.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/testsupport.h"

namespace {

using cdtest::Bytes;

// The extension is compared without regard to case and only in the last part of the path, so the
// folder b.iso in "/a/b.iso/disc" does not count. A name that is nothing but ".iso" has no stem
// before the dot and is refused too.
TEST(IsoImageName, ByExtension) {
  EXPECT_TRUE(IsIsoImageName("/a/b/disc.iso"));
  EXPECT_TRUE(IsIsoImageName("DISC.ISO"));
  EXPECT_FALSE(IsIsoImageName("/a/b/disc.img"));
  EXPECT_FALSE(IsIsoImageName("/a/b.iso/disc"));
  EXPECT_FALSE(IsIsoImageName(".iso"));
}

// Builds a disc of 40 sectors in memory: the primary descriptor in sector 16 points at a root
// folder of 2048 bytes in sector 20, whose record names A.TXT. Sector 30, the file's extent, is
// not filled here, as the test compares names and never contents.
TEST(IsoImageDevice, IsADiscWithOneDataTrack) {
  testsupport::TempDir dir;
  cdtest::Disc disc(40);
  disc.Put(16, cdtest::Descriptor(vdPrimary, 20, 2048));
  disc.Put(17, cdtest::Descriptor(vdTerminator));
  disc.Put(20, cdtest::Directory(20, 20, {cdtest::DirRecord(cdtest::Id("A.TXT;1"), 30, 5)}));
  const std::string path = dir.File("Disc.Iso");
  testsupport::WriteFileBytes(path, disc.image);
  testsupport::ScriptedPrompts prompts;
  testsupport::LogCapture log;
  TImageFileDevice device;
  ASSERT_TRUE(device.OpenImageFile(path));
  EXPECT_TRUE(prompts.asked().empty());
  EXPECT_EQ(device.DeviceType, dtCDROM);
  EXPECT_EQ(device.BytesPerSector, 2048);
  EXPECT_EQ(device.TotalSec, 40);
  EXPECT_EQ(device.InfoFlags & ifPartitionTable, 0);

  // 39 is the last of the 40 sectors, counted from 0. The track list carries the lead-out as an
  // entry of its own, so one track makes two entries, while the full TOC below lists that track
  // alone.
  const TCDTrackList list = ParseTrackList(device.TOC, sizeof device.TOC, 39);
  ASSERT_EQ(list.Entries.size(), 2u);
  EXPECT_TRUE(list.Entries[0].IsData());
  EXPECT_EQ(list.Entries[0].Length, 40u);
  EXPECT_EQ(list.Entries[1].Number, kTrackListLeadOut);
  const TCDFullToc full = ParseFullToc(device.FullTOC, sizeof device.FullTOC, 39);
  ASSERT_EQ(full.SessionCount(), 1);
  ASSERT_EQ(full.Tracks.size(), 1u);
  EXPECT_EQ(full.Tracks[0].Start, 0u);
  EXPECT_EQ(full.Tracks[0].Length, 40u);

  TDriveList drives;
  drives.DetectDrives(&device);
  ASSERT_EQ(drives.Count(), 1);
  auto* cd = dynamic_cast<TCDFSDrive*>(drives.Items(0));
  ASSERT_NE(cd, nullptr);
  EXPECT_EQ(cd->GetFileSystemName(), u"CD\r1 session(s)\r1 data track(s)");
  // The session and track folders are built first and then looked up with Child(0). The volume's
  // files need a further step, TryReadChildren, before their names can be compared.
  cd->BuildTrackFolders();
  auto* session = dynamic_cast<TCDFSDirectory*>(cd->RootDir->Child(0));
  auto* track = dynamic_cast<TCDFSDirectory*>(session->Child(0));
  ASSERT_EQ(cdtest::ChildNames(track), std::vector<std::u16string>{u"ISO9660-Primary"});
  auto* volume = dynamic_cast<TCDFSDirectory*>(track->Child(0));
  ASSERT_TRUE(volume->TryReadChildren());
  EXPECT_EQ(cdtest::ChildNames(volume), std::vector<std::u16string>{u"A.TXT"});
}

// A disc image is known by its first volume descriptor, whatever its name:
// the bytes xorriso writes, under names a user or the program's own
// "Save to image file..." gives them, open as a disc without a question.
TEST(IsoImageDevice, IsKnownByItsVolumeDescriptorWhateverItsName) {
  if (!testsupport::HaveProgram("xorriso")) GTEST_SKIP() << "xorriso is not installed";
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.File("tree"));
  testsupport::WriteFileText(dir.File("tree/hello.txt"), "hello\n");
  const std::string made = dir.File("made");
  // Without -J the image gets no Joliet tree, so the track must show ISO9660-Primary alone, and
  // the file appears under its upper-case ISO 9660 name.
  ASSERT_EQ(testsupport::Run({"xorriso", "-report_about", "SORRY", "-as", "mkisofs", "-o", made, dir.File("tree")}), 0);
  const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(made);

  // A failed ASSERT leaves only this lambda, so the loop below still goes on to the next name.
  // Locals are destroyed in reverse order: the drive list goes before the device whose pointer it
  // was given.
  auto expectDisc = [](const std::string& path) {
    testsupport::ScriptedPrompts prompts;  // no answers: any question fails
    TImageFileDevice device;
    ASSERT_TRUE(device.OpenImageFile(path));
    EXPECT_TRUE(prompts.asked().empty());
    EXPECT_EQ(device.DeviceType, dtCDROM);
    EXPECT_EQ(device.BytesPerSector, 2048);
    EXPECT_EQ(device.InfoFlags & ifPartitionTable, 0);
    TDriveList drives;
    drives.DetectDrives(&device);
    ASSERT_EQ(drives.Count(), 1);
    auto* cd = dynamic_cast<TCDFSDrive*>(drives.Items(0));
    ASSERT_NE(cd, nullptr);
    cd->BuildTrackFolders();
    auto* session = dynamic_cast<TCDFSDirectory*>(cd->RootDir->Child(0));
    ASSERT_NE(session, nullptr);
    auto* track = dynamic_cast<TCDFSDirectory*>(session->Child(0));
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(cdtest::ChildNames(track), std::vector<std::u16string>{u"ISO9660-Primary"});
    auto* volume = dynamic_cast<TCDFSDirectory*>(track->Child(0));
    ASSERT_TRUE(volume->TryReadChildren());
    EXPECT_EQ(cdtest::ChildNames(volume), std::vector<std::u16string>{u"HELLO.TXT"});
  };
  // The same bytes go under each name, so names without the .iso extension must be known by
  // content. The file "disc" stays in the folder and is the source of the copy below.
  for (const char* name : {"disc.img", "disc.bin", "DISC.ISO", "disc"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.File(name);
    testsupport::WriteFileBytes(path, bytes);
    expectDisc(path);
  }
  {
    SCOPED_TRACE("saved from the disc as COPY.IMG");
    testsupport::ScriptedPrompts prompts;
    TImageFileDevice disc;
    ASSERT_TRUE(disc.OpenImageFile(dir.File("disc")));
    const std::string copy = dir.File("COPY.IMG");
    // The sector range includes both ends: 0 to TotalSec - 1 copies the whole image.
    ASSERT_TRUE(TDevice::CreateImageFile(disc, copy, 0, disc.TotalSec - 1).Complete());
    expectDisc(copy);
  }
}

TEST(IsoImageDevice, VolumeDescriptorNeedsTypeIdentifierAndVersion) {
  const uint8_t primary[7] = {1, 'C', 'D', '0', '0', '1', 1};
  EXPECT_TRUE(IsIsoVolumeDescriptor(primary, sizeof primary));
  // Six bytes end just before the version at offset 6, so the check cannot be completed.
  EXPECT_FALSE(IsIsoVolumeDescriptor(primary, 6));
  // Each entry changes one byte of the good descriptor. Types 2 (supplementary) and 0xFF
  // (terminator) are refused because only a primary descriptor counts here, 'X' at 3 turns CD001
  // into CDX01, and the version must be exactly 1.
  const struct {
    int at;
    uint8_t value;
  } damage[] = {{0, 2}, {0, 0xFF}, {3, 'X'}, {6, 2}, {6, 0}};
  for (const auto& d : damage) {
    uint8_t b[7];
    std::memcpy(b, primary, sizeof b);
    b[d.at] = d.value;
    // Streamed as it is, a uint8_t would print as a character; int{} makes the message show its
    // number.
    EXPECT_FALSE(IsIsoVolumeDescriptor(b, sizeof b)) << d.at << " " << int{d.value};
  }
}

}  // namespace
