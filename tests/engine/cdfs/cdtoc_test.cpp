// The two tables of contents turned into tracks: counts from the table's own
// length, the lead-out, addresses below the pause, session ends.
#include "engine/cdfs/cdtoc.h"

#include <gtest/gtest.h>

#include "tests/engine/cdfs/cdfixture.h"

namespace {

using cdtest::Bytes;
using cdtest::FullToc;
using cdtest::TrackList;

TEST(CdTrackList, TracksEndBeforeTheNextAndTheLeadOutIsNoTrack) {
  const Bytes toc = TrackList({{1, true, 0}, {2, false, 1000}, {3, false, 5000}}, 9000);
  const TCDTrackList list = ParseTrackList(toc.data(), toc.size(), 8999);
  ASSERT_TRUE(list.Present);
  ASSERT_EQ(list.Entries.size(), 4u);
  EXPECT_TRUE(list.Entries[0].IsData());
  EXPECT_EQ(list.Entries[0].Length, 1000u);
  EXPECT_FALSE(list.Entries[1].IsData());
  EXPECT_EQ(list.Entries[1].Length, 4000u);
  EXPECT_EQ(list.Entries[2].Length, 4000u);
  EXPECT_EQ(list.Entries[3].Number, kTrackListLeadOut);
}

TEST(CdTrackList, IsBoundedByItsLengthAndTheBuffer) {
  Bytes toc = TrackList({{1, true, 0}, {2, true, 10}}, 20);
  // A length field that claims more than the buffer holds.
  toc[0] = 0x7F;
  TCDTrackList list = ParseTrackList(toc.data(), toc.size(), 19);
  EXPECT_EQ(list.Entries.size(), 3u);
  // A length that holds one descriptor only.
  toc[0] = 0;
  toc[1] = 2 + 8;
  list = ParseTrackList(toc.data(), toc.size(), 19);
  ASSERT_EQ(list.Entries.size(), 1u);
  EXPECT_EQ(list.Entries[0].Length, 20u);  // to the disc's last sector
  // No table at all.
  const Bytes none(804, 0);
  EXPECT_FALSE(ParseTrackList(none.data(), none.size(), 19).Present);
  // A start beyond the disc gives an empty track.
  toc = TrackList({{1, true, 0xFFFFFF00}}, 20);
  list = ParseTrackList(toc.data(), toc.size(), 19);
  EXPECT_EQ(list.Entries[0].Start, 20u);
  EXPECT_EQ(list.Entries[0].Length, 0u);
}

TEST(CdFullToc, AudioTrackFromTwoSecondsToFourMinutes) {
  // Track 1 at 0:2:0 (sector 0), track 2 at 4:0:0 (sector 17850).
  const Bytes toc = FullToc({{1, false, 0}, {2, false, 17850}}, {{1, 30000}});
  const TCDFullToc full = ParseFullToc(toc.data(), toc.size(), 29999);
  ASSERT_EQ(full.SessionCount(), 1);
  ASSERT_EQ(full.Tracks.size(), 2u);
  EXPECT_EQ(full.Tracks[0].Start, 0u);
  EXPECT_EQ(full.Tracks[0].Length, 17850u);
  EXPECT_EQ(full.Tracks[1].Length, 30000u - 17850u);
}

TEST(CdFullToc, LastTrackOfASessionEndsAtItsLeadOut) {
  const Bytes toc =
      FullToc({{1, true, 0, 1}, {2, false, 100, 1}, {3, true, 20000, 2}}, {{1, 500}, {2, 25000}});
  const TCDFullToc full = ParseFullToc(toc.data(), toc.size(), 24999);
  ASSERT_EQ(full.SessionCount(), 2);
  ASSERT_EQ(full.Tracks.size(), 3u);
  EXPECT_EQ(full.Tracks[1].Length, 400u);  // not up to track 3 of the next session
  EXPECT_EQ(full.Tracks[2].Session, 2);
  EXPECT_EQ(full.Tracks[2].Length, 5000u);
}

TEST(CdFullToc, SessionsCountFromTheFirstTheTableNames) {
  // Sessions 3 and 4 (a table whose first session is not 1).
  Bytes toc = FullToc({{5, true, 0, 3}, {6, true, 1000, 4}}, {{3, 900}, {4, 2000}});
  TCDFullToc full = ParseFullToc(toc.data(), toc.size(), 1999);
  ASSERT_EQ(full.SessionCount(), 2);
  ASSERT_EQ(full.Tracks.size(), 2u);
  EXPECT_EQ(full.Tracks[0].Session, 1);
  EXPECT_EQ(full.Tracks[1].Session, 2);
  // Descriptors of sessions outside the table's range are passed over.
  toc[3] = 3;
  full = ParseFullToc(toc.data(), toc.size(), 1999);
  EXPECT_EQ(full.SessionCount(), 1);
  EXPECT_EQ(full.Tracks.size(), 1u);
  // A last session before the first gives no sessions.
  toc[2] = 9;
  EXPECT_EQ(ParseFullToc(toc.data(), toc.size(), 1999).SessionCount(), 0);
}

TEST(CdFullToc, AddressesBelowThePauseAreClamped) {
  EXPECT_EQ(MsfToSector(0, 0, 0), 0u);
  EXPECT_EQ(MsfToSector(0, 1, 74), 0u);
  EXPECT_EQ(MsfToSector(0, 2, 0), 0u);
  EXPECT_EQ(MsfToSector(4, 0, 0), 17850u);
  EXPECT_EQ(MsfToSector(255, 59, 74), 255u * 4500 + 59 * 75 + 74 - 150);
}

TEST(CdFullToc, DescriptorCountFollowsTheLengthField) {
  Bytes toc = FullToc({{1, true, 0}, {2, true, 100}}, {{1, 200}});
  toc[1] = 2 + 11 * 2;  // the lead-out and track 1 only
  const TCDFullToc full = ParseFullToc(toc.data(), toc.size(), 199);
  EXPECT_EQ(full.Descriptors, 2u);
  ASSERT_EQ(full.Tracks.size(), 1u);
  EXPECT_EQ(full.Tracks[0].Length, 200u);
}

}  // namespace
