/*
 * Tests the sector range dialog by calling its handlers with typed texts and bar positions and
 * reading back the range, captions and bars. Only the last test goes through Execute, with a
 * scripted prompt window in the user's place. Except for the test of an empty disc, each starts
 * from the same two tracks.
 */
#include "core/cdrangedialog.h"

#include <gtest/gtest.h>

#include "tests/support/scriptedprompts.h"

namespace {

using testsupport::PromptKind;
using testsupport::ScriptedPrompts;

// A disc of 10000 sectors with a data track at 0..1999 and one at
// 6000..9999, the second selected.
TSecDlgCD TwoTracks() {
  TSecDlgCD d;
  d.TotalSectors = 10000;
  d.BytesPerSector = 2048;
  d.ClearTracks();
  d.AddTrack(u"Track 1 (Data)", 0, 2000);
  d.AddTrack(u"Track 3 (Data)", 6000, 4000);
  d.SelectTrack(1);
  return d;
}

TEST(CDRangeDialog, SelectingATrackTakesItsSectors) {
  TSecDlgCD d = TwoTracks();
  EXPECT_EQ(d.SelectedTrack(), 1);
  EXPECT_TRUE(d.ListEnabled());
  EXPECT_EQ(d.StartCaption(), u"Start sector (min. 6000)");
  EXPECT_EQ(d.EndCaption(), u"End sector (max. 9999)");
  EXPECT_EQ(d.GetStartSector(), 6000);
  EXPECT_EQ(d.GetEndSector(), 9999);
  // The bars show percentages of the whole disc, not of the track: sector 6000 of 10000 is 60.
  EXPECT_EQ(d.StartBarPosition(), 60);
  EXPECT_EQ(d.EndBarPosition(), 100);
  // 4000 sectors of 2048 bytes are 8192000 bytes, or 7.8125 when divided by 1048576.
  EXPECT_EQ(d.SizeText(), u"7.81 MB");

  d.ListBoxTracksChange(0);
  EXPECT_EQ(d.EndCaption(), u"End sector (max. 1999)");
  EXPECT_EQ(d.GetEndSector(), 1999);
  EXPECT_EQ(d.EndBarPosition(), 20);
  d.SelectTrack(2);  // no such track: nothing changes
  d.SelectTrack(-1);
  EXPECT_EQ(d.SelectedTrack(), 0);
  EXPECT_EQ(d.GetEndSector(), 1999);
}

// A refused value leaves both ends as they were: an end bar at 50 lies before the track, and the
// end stays 9999. An end equal to the start is refused too. Bar position 70 stands for 7000
// sectors of the disc, the last of which has number 6999.
TEST(CDRangeDialog, EditsAndBarsStayInsideTheTrack) {
  struct Case {
    const char* what;
    void (*act)(TSecDlgCD&);
    int64_t wantStart, wantEnd;
  } cases[] = {
      {"start in the track", [](TSecDlgCD& d) { d.EditStartSecChange(u"7000"); }, 7000, 9999},
      {"start before the track", [](TSecDlgCD& d) { d.EditStartSecChange(u"5999"); }, 6000, 9999},
      {"end in the track", [](TSecDlgCD& d) { d.EditEndSecChange(u"8000"); }, 6000, 8000},
      {"end at the start", [](TSecDlgCD& d) { d.EditEndSecChange(u"6000"); }, 6000, 9999},
      {"start bar in the track", [](TSecDlgCD& d) { d.TrackBarStartSecChanging(70); }, 6999, 9999},
      {"start bar before the track", [](TSecDlgCD& d) { d.TrackBarStartSecChanging(40); }, 6000, 9999},
      {"end bar before the track", [](TSecDlgCD& d) { d.TrackBarEndSecChanging(50); }, 6000, 9999},
  };
  for (const Case& c : cases) {
    // A fresh dialog for each case, so that one edit can't change the range the next one starts
    // from.
    TSecDlgCD d = TwoTracks();
    c.act(d);
    EXPECT_EQ(d.GetStartSector(), c.wantStart) << c.what;
    EXPECT_EQ(d.GetEndSector(), c.wantEnd) << c.what;
  }
}

TEST(CDRangeDialog, WithoutTracksOrSectorsNothingDividesByZero) {
  TSecDlgCD d;
  // With no sectors on the disc the bar positions have no scale, and they must come out as 0.
  d.TotalSectors = 0;
  d.BytesPerSector = 2048;
  d.ClearTracks();
  d.FormActivate();
  EXPECT_FALSE(d.ListEnabled());
  EXPECT_EQ(d.GetStartSector(), 0);
  EXPECT_EQ(d.GetEndSector(), 0);

  // A track without sectors gives an empty range (end before start) that
  // no edit or bar can widen.
  d.AddTrack(u"Track 1 (Data)", 0, 0);
  d.SelectTrack(0);
  d.TrackBarEndSecChanging(100);
  d.EditEndSecChange(u"5");
  EXPECT_EQ(d.StartBarPosition(), 0);
  EXPECT_EQ(d.EndBarPosition(), 0);
  EXPECT_EQ(d.GetStartSector(), 0);
  // The last sector is start + count - 1, here 0 + 0 - 1; the size is then -1 - 0 + 1 = 0 sectors.
  EXPECT_EQ(d.GetEndSector(), -1);
  EXPECT_EQ(d.SizeText(), u"0.00 MB");
}

TEST(CDRangeDialog, ExecuteThroughPromptWindow) {
  TSecDlgCD d = TwoTracks();
  {
    ScriptedPrompts prompts;
    // The answer also picks the first track, because 100 to 1500 lies outside the second one,
    // which TwoTracks selected.
    prompts.AnswerCDRange(0, u"100", u"1500");
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(prompts.asked()[0].text, u"Track 1 (Data)\nTrack 3 (Data)");
    EXPECT_EQ(d.GetStartSector(), 100);
    EXPECT_EQ(d.GetEndSector(), 1500);
  }
  {
    ScriptedPrompts prompts;
    prompts.AnswerCancel(PromptKind::CDRange);
    EXPECT_FALSE(d.Execute());
  }
  // Both scripted windows ended with their blocks, so Execute has nobody to ask and reports
  // failure.
  EXPECT_FALSE(d.Execute());  // no prompt window
}

}  // namespace
