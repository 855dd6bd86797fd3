// The CD drive: file-system name, top folders, session, track and volume
// folders from the tables of contents, the descriptor search and the
// folder tree of the main window.
#include "engine/cdfs/cdfsdrive.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "core/textconv.h"
#include "tests/engine/cdfs/cdfixture.h"
#include "tests/support/casename.h"
#include "tests/support/fakemainform.h"
#include "tests/support/logcapture.h"

namespace {

using namespace cdtest;

// Both tables of contents give this as the lead-out, so the last track ends at sector 299. In the
// hybrid disc, track 3 starts at 200 and is therefore 100 sectors long.
constexpr uint32_t kDriveDiscSectors = 300;

// Sectors 16, 17 and 18 of the data track: a primary descriptor, a Joliet
// supplementary descriptor and the terminator.
Disc DataTrackDisc() {
  Disc disc(kDriveDiscSectors);
  // 20 is the sector of the root directory the descriptor points to, and 2048 is its length.
  // Nothing is written to sectors 20 and 21, because these tests build the volume folders without
  // listing their contents.
  disc.Put(16, Descriptor(vdPrimary, 20, 2048));
  disc.Put(17, Descriptor(vdSupplementary, 21, 2048, true));
  disc.Put(18, Descriptor(vdTerminator));
  return disc;
}

// One session: a data track of 100 sectors and two audio tracks of 100.
struct HybridCd : DiscDrive {
  // The two tables must describe the same tracks and the same lead-out. The second one also
  // supplies the session, which the plain track list does not record.
  HybridCd()
      : DiscDrive(DataTrackDisc(), TrackList({{1, true, 0}, {2, false, 100}, {3, false, 200}}, kDriveDiscSectors),
                  FullToc({{1, true, 0}, {2, false, 100}, {3, false, 200}}, {{1, kDriveDiscSectors}})) {}
};


TEST(CdDrive, HybridDiscNameAndFolders) {
  HybridCd cd;
  ASSERT_TRUE(cd.mounted);
  EXPECT_EQ(cd.drive.GetFileSystemName(), u"Hybrid\rCD\r1 session(s)\r1 data track(s)\r2 audio track(s)");
  EXPECT_EQ(cd.drive.Sessions, 1);
  EXPECT_EQ(cd.drive.Tracks, 3);
  EXPECT_EQ(cd.drive.MediumKind, mkCD);
  // A CD drive has no "Deleted" and no "Lost".
  EXPECT_EQ(cd.drive.DeletedDir, nullptr);
  EXPECT_EQ(cd.drive.LostDir, nullptr);
  ASSERT_NE(cd.drive.OtherLostDir, nullptr);
  ASSERT_NE(cd.drive.SearchedDir, nullptr);
  // The session folder is already there after mounting, before BuildTrackFolders has run.
  EXPECT_EQ(ChildNames(cd.drive.RootDir.get()), std::vector<std::u16string>{u"Session 1"});

  cd.drive.BuildTrackFolders();
  TCDFSDirectory* session = Folder(cd.drive.RootDir->Child(0));
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->Kind, kCDSessionFolder);
  EXPECT_EQ(ChildNames(session),
            (std::vector<std::u16string>{u"Track 1 (Data)", u"Audio track 2.wav", u"Audio track 3.wav"}));
  TCDFSDirectory* track = Folder(session->Child(0));
  EXPECT_EQ(track->Kind, kCDTrackFolder);
  // A track ends where the next one starts: audio track 2 at 100 minus 0 gives 100 sectors.
  EXPECT_EQ(track->DataLength, 100u);
  EXPECT_EQ(track->RecordOffset, 0x14);
  EXPECT_EQ(ChildNames(track), (std::vector<std::u16string>{u"ISO9660-Primary", u"ISO9660-Supplementary"}));
  TCDFSDirectory* joliet = Folder(track->Child(1));
  EXPECT_EQ(joliet->Kind, 1);
  // StartSector is the root directory named in the descriptor, while RecordSector is the sector of
  // the descriptor itself.
  EXPECT_EQ(joliet->StartSector, 21u);
  EXPECT_EQ(joliet->RecordSector, 17u);
  // IsJolietVolume takes the Kind of a volume folder: 1 is the supplementary volume here, and 0,
  // the primary one, must answer false.
  EXPECT_TRUE(cd.drive.IsJolietVolume(joliet->Kind));
  EXPECT_FALSE(cd.drive.IsJolietVolume(0));
  auto* audio = dynamic_cast<TCDFSFile*>(session->Child(1));
  ASSERT_NE(audio, nullptr);
  // Audio sectors count 2352 bytes each, not the 2048 of a data sector, so the size is 235200. The
  // WAVE header is not included.
  EXPECT_EQ(audio->Size, 100 * 2352);
  EXPECT_EQ(audio->StartSector, 100u);
  EXPECT_TRUE(audio->IsAudioTrack());
  EXPECT_EQ(audio->Condition, icUnknown);

  // Showing the drive again adds no second set.
  cd.drive.BuildTrackFolders();
  // The pointers come from before the second call, so that call must keep the existing folders and
  // not replace them. The descriptor list must not grow either.
  EXPECT_EQ(session->ChildCount(), 3u);
  EXPECT_EQ(track->ChildCount(), 2u);
  EXPECT_EQ(cd.drive.VolumeDescriptors.size(), 2u);
}

TEST(CdDrive, DvdTrackFolderUnderRoot) {
  // The empty full table means no sessions. The drive is then named as a DVD, and its track folder
  // hangs directly under the root.
  DiscDrive dvd(DataTrackDisc(), TrackList({{1, true, 0}}, kDriveDiscSectors), {});
  ASSERT_TRUE(dvd.mounted);
  EXPECT_EQ(dvd.drive.GetFileSystemName(), u"DVD\r1 data track(s)");
  EXPECT_EQ(ChildNames(dvd.drive.RootDir.get()), std::vector<std::u16string>{u"Track 1 (Data)"});
  dvd.drive.BuildTrackFolders();
  TCDFSDirectory* track = Folder(dvd.drive.RootDir->Child(0));
  EXPECT_EQ(track->DataLength, kDriveDiscSectors);
  EXPECT_EQ(track->ChildCount(), 2u);
  dvd.drive.BuildTrackFolders();
  EXPECT_EQ(track->ChildCount(), 2u);
}

TEST(CdDrive, NoTablesOfContents) {
  // The disc still has valid descriptors at 16 to 18, but without a track there is nowhere to
  // search for them. Mounting succeeds all the same.
  DiscDrive none(DataTrackDisc(), {}, {});
  ASSERT_TRUE(none.mounted);
  EXPECT_EQ(none.drive.GetFileSystemName(), u"Unknown");
  none.drive.BuildTrackFolders();
  EXPECT_EQ(none.drive.RootDir->ChildCount(), 0u);
}

struct SearchCase {
  const char* label;
  // Runs before the drive exists, so it can alter the sectors and name the ones that will fail.
  std::function<void(Disc&, RecordingDevice&)> change;
  std::vector<std::u16string> folders;
};
// GoogleTest finds this by argument lookup and prints the label in place of the raw bytes of the
// struct.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.label; }

class CdDescriptorSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(CdDescriptorSearch, Folders) {
  Disc disc = DataTrackDisc();
  // Only collects the failing sectors a case asks for; they are handed to the drive's own device
  // below, after mounting and before the search reads anything.
  RecordingDevice probe(disc.image, 2048);
  GetParam().change(disc, probe);
  DiscDrive dvd(disc, TrackList({{1, true, 0}}, kDriveDiscSectors), {});
  dvd.device.FailingSectors = probe.FailingSectors;
  testsupport::LogCapture log;
  dvd.drive.BuildTrackFolders();
  EXPECT_EQ(ChildNames(Folder(dvd.drive.RootDir->Child(0))), GetParam().folders);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CdDescriptorSearch,
    ::testing::Values(
        SearchCase{"sector 16 without CD001", [](Disc& d, RecordingDevice&) { d.Put(16, Bytes(2048, 0)); }, {}},
        SearchCase{"no CD001 after the primary ends the search",
                   [](Disc& d, RecordingDevice&) {
                     d.Put(17, Bytes(2048, 0));
                     // A valid descriptor behind the gap: it would appear as a second folder if
                     // the search skipped sector 17 and did not stop there.
                     d.Put(18, Descriptor(vdSupplementary, 21, 2048, true));
                   },
                   {u"ISO9660-Primary"}},
        SearchCase{"type above 3 ignored",
                   [](Disc& d, RecordingDevice&) {
                     // Gives no folder but does not end the search either, so the boot descriptor
                     // behind it is still found.
                     d.Put(17, Descriptor(7));
                     d.Put(18, Descriptor(vdBoot));
                     d.Put(19, Descriptor(vdTerminator));
                   },
                   {u"ISO9660-Primary", u"ISO9660-Boot"}},
        SearchCase{"unreadable sector skipped",
                   [](Disc& d, RecordingDevice& r) {
                     // Zeros that could be read would end the search, as in the first case.
                     // Finding the primary descriptor at 17 shows that a failed read is passed
                     // over instead.
                     d.Put(16, Bytes(2048, 0));
                     d.Put(17, Descriptor(vdPrimary, 20, 2048));
                     d.Put(18, Descriptor(vdTerminator));
                     r.FailingSectors = {16};
                   },
                   {u"ISO9660-Primary"}},
        SearchCase{"without terminator the search ends at the track end",
                   [](Disc& d, RecordingDevice&) {
                     // Sectors 16 to 299 hold 284 descriptors, yet 64 folders are expected: the
                     // search is capped at that count and stops well before the track end.
                     for (uint32_t s = 16; s < kDriveDiscSectors; ++s) d.Put(s, Descriptor(vdPartition));
                   },
                   std::vector<std::u16string>(64, u"ISO9660-Volume Partition")}),
    testsupport::PrintedCaseName());

TEST(CdDrive, TreeAndColumnsOfTheMainWindow) {
  HybridCd cd;
  testsupport::FakeMainForm form;
  testsupport::ScopedMainForm scoped(&form);
  cd.drive.AddDriveToTreeLeft();
  // The second call must not add the nodes again: three top nodes remain, one for each top folder
  // the drive has.
  cd.drive.AddDriveToTreeLeft();
  ASSERT_EQ(form.leftTree.TopCount(), 3);
  EXPECT_EQ(form.leftTree.Top(0)->Cell(0), u"Root");
  EXPECT_EQ(form.leftTree.Top(1)->Cell(0), u"Other Lost");
  EXPECT_EQ(form.leftTree.Top(2)->Cell(0), u"Searched");
  EXPECT_EQ(form.leftTree.Top(0)->ImageIndex(), 3);
  EXPECT_EQ(form.leftTree.Top(1)->ImageIndex(), 5);
  EXPECT_EQ(form.leftTree.Top(2)->ImageIndex(), 2);
  EXPECT_EQ(form.NodeRoot, form.leftTree.Top(0));
  EXPECT_EQ(form.NodeDeleted, nullptr);
  ASSERT_EQ(form.leftTree.Top(0)->ChildCount(), 1);
  EXPECT_EQ(form.leftTree.Top(0)->Child(0)->Cell(0), u"Session 1");
  // BuildTrackFolders is not called in this test, so adding the drive to the tree must have filled
  // the session.
  EXPECT_EQ(Folder(cd.drive.RootDir->Child(0))->ChildCount(), 3u);

  cd.drive.AddTreeHeaderSections();
  ASSERT_EQ(form.rightTree.columns.size(), 9u);
  EXPECT_EQ(form.rightTree.columns[3].Title, u"Sector");
  EXPECT_TRUE(form.rightTree.columns[3].Editable);
  EXPECT_EQ(form.rightTree.columns[6].Width, 1);
  EXPECT_EQ(form.rightTree.columns[7].Title, u"");
  EXPECT_EQ(form.rightTree.columns[8].Title, u"Location");
  EXPECT_EQ(form.rightTree.columns[8].Width, 100);
  // The name column is padded to 28 characters, so the next heading starts at position 28.
  EXPECT_EQ(Utf16ToUtf8(cd.drive.GetReportHeader()).substr(0, 30), "Name                        Si");
}

TEST(CdDrive, ReadsOnlyTwoKilobyteSectorsAndNotWithoutItsImage) {
  HybridCd cd;
  Bytes sector(2048);
  EXPECT_TRUE(cd.drive.ReadSec(1, sector.data(), false, 16));
  EXPECT_EQ(sector, Descriptor(vdPrimary, 20, 2048));
  cd.drive.Flags |= dfImageNotOpened;
  EXPECT_FALSE(cd.drive.ReadSec(1, sector.data(), false, 16));
  // Cleared again so that the next failure can only come from the sector size.
  cd.drive.Flags &= ~dfImageNotOpened;
  testsupport::LogCapture log;
  cd.device.BytesPerSector = 512;
  EXPECT_FALSE(cd.drive.ReadSec(1, sector.data(), false, 16));
  // Audio needs a CD drive of this computer; an image has none.
  EXPECT_FALSE(cd.drive.ReadSecAudio(100, 1, false, sector.data()));
}

}  // namespace
