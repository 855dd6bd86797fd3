/*
 * Drives the sector range dialog through its handlers, without a window. The limits go in first
 * and FormActivate derives the texts, bars and selection from them. After that an edit or a bar
 * proposes a new start or end, and the dialog either takes it or puts the previous value back in
 * both the text and the bar. Execute runs the same dialog through a prompt sink and fails when
 * there is none.
 */
#include "core/sectordialog.h"

#include <gtest/gtest.h>

#include "tests/support/scriptedprompts.h"

namespace {

using testsupport::PromptKind;
using testsupport::ScriptedPrompts;

// A device of 10001 sectors, the whole device offered.
TSectorDialog Activated(int64_t total = 10001, int64_t lowest = 0, int64_t highest = 10000) {
  TSectorDialog d;
  d.TotalSectors = total;
  d.LowestSector = lowest;
  d.HighestSector = highest;
  d.BytesPerSector = 512;
  // Must come after the fields above, because the selection and the bars are worked out from them
  // here.
  d.FormActivate();
  return d;
}

// The captions name the limits of the device, 0 and TotalSectors - 1, while the selection starts
// at the offered range, 100 to 5000. The bars are percentages of the device: sector 100 of 10000
// is position 1 and sector 5000 is position 50.
TEST(SectorDialog, ActivationShowsTheWholeRange) {
  TSectorDialog d = Activated(10001, 100, 5000);
  EXPECT_EQ(d.StartCaption(), u"Start sector (min. 0)");
  EXPECT_EQ(d.EndCaption(), u"End sector (max. 10000)");
  EXPECT_EQ(d.GetStartSector(), 100);
  EXPECT_EQ(d.GetEndSector(), 5000);
  EXPECT_EQ(d.StartText(), u"100");
  EXPECT_EQ(d.StartBarPosition(), 1);
  EXPECT_EQ(d.EndBarPosition(), 50);
  EXPECT_EQ(Activated(2048, 0, 2047).SizeText(), u"1.00 MB");
}

// The start must stay below the end, so typing 10000 as start is refused while the end is 10000.
// End 1 is accepted but its bar shows 0, as one sector is far below one percent. Text that is no
// number is handled like a value out of range.
TEST(SectorDialog, EditsAcceptOnlyValuesInRangeAndInOrder) {
  struct Case {
    bool start;  // which edit is typed into
    std::u16string text;
    int64_t wantStart, wantEnd;
    int wantBar;  // the typed edit's bar afterwards
  } cases[] = {
      {true, u"100", 100, 10000, 1},     {true, u"5000", 5000, 10000, 50}, {true, u"10000", 0, 10000, 0},
      {true, u"-1", 0, 10000, 0},        {true, u"abc", 0, 10000, 0},      {true, u"", 0, 10000, 0},
      {false, u"9949", 0, 9949, 99},     {false, u"1", 0, 1, 0},           {false, u"0", 0, 10000, 100},
      {false, u"10001", 0, 10000, 100},  {false, u"x", 0, 10000, 100},
  };
  for (const Case& c : cases) {
    // A new dialog per case, so a refused value falls back to the initial range and not to an
    // earlier case's selection.
    TSectorDialog d = Activated();
    if (c.start) {
      d.EditStartSecChange(c.text);
      EXPECT_EQ(d.StartBarPosition(), c.wantBar) << "start " << std::string(c.text.begin(), c.text.end());
    } else {
      d.EditEndSecChange(c.text);
      EXPECT_EQ(d.EndBarPosition(), c.wantBar) << "end " << std::string(c.text.begin(), c.text.end());
    }
    EXPECT_EQ(d.GetStartSector(), c.wantStart);
    EXPECT_EQ(d.GetEndSector(), c.wantEnd);
  }
}

// Restores the last accepted value, not the one from activation: the end returns to 800, not
// 10000. The order rule holds from both sides, so start 800 is refused against end 800 and goes
// back to 400.
TEST(SectorDialog, EndAtOrBelowStartPutsPreviousEndBack) {
  TSectorDialog d = Activated();
  d.EditStartSecChange(u"400");
  d.EditEndSecChange(u"800");
  d.EditEndSecChange(u"400");
  EXPECT_EQ(d.EndText(), u"800");
  d.EditEndSecChange(u"399");
  EXPECT_EQ(d.GetEndSector(), 800);
  d.EditStartSecChange(u"800");
  EXPECT_EQ(d.StartText(), u"400");
}

// Start positions up to 2 snap to sector 0 and end positions from 98 snap to the last sector, so
// the exact ends can be reached with a coarse bar. Position 3 gives sector 300 and position 97
// gives 9700. Position 150 is beyond the bar and ends at 100.
TEST(SectorDialog, BarsSnapNearTheEndsAndFollowTheEditRules) {
  struct Case {
    bool start;
    int position;
    int64_t wantStart, wantEnd;
    int wantBar;
  } cases[] = {
      {true, 2, 0, 10000, 0},       {true, 3, 300, 10000, 3},     {true, 50, 5000, 10000, 50},
      {true, 100, 0, 10000, 0},  // would reach the end: the bar goes back
      {false, 98, 0, 10000, 100},   {false, 97, 0, 9700, 97},    {false, 0, 0, 10000, 100},
      {false, 150, 0, 10000, 100},
  };
  for (const Case& c : cases) {
    TSectorDialog d = Activated();
    if (c.start) {
      d.TrackBarStartSecChanging(c.position);
      EXPECT_EQ(d.StartBarPosition(), c.wantBar) << "start bar " << c.position;
    } else {
      d.TrackBarEndSecChanging(c.position);
      EXPECT_EQ(d.EndBarPosition(), c.wantBar) << "end bar " << c.position;
    }
    EXPECT_EQ(d.GetStartSector(), c.wantStart) << c.position;
    EXPECT_EQ(d.GetEndSector(), c.wantEnd) << c.position;
  }
}

// Snapping comes before the range check, so a bar move can propose a sector that is not offered.
// The refusal must return to the last accepted start, 2000, and not to the lowest sector.
TEST(SectorDialog, SnappedStartIsRefusedBelowTheLowestSector) {
  TSectorDialog d = Activated(10001, 500, 10000);
  d.TrackBarStartSecChanging(20);
  ASSERT_EQ(d.GetStartSector(), 2000);
  d.TrackBarStartSecChanging(1);  // snaps to sector 0, below the lowest
  EXPECT_EQ(d.GetStartSector(), 2000);
  EXPECT_EQ(d.StartBarPosition(), 20);
}

// The start is 2^32, which would become 0 if any step on the way cut it to 32 bits.
TEST(SectorDialog, SectorNumbersAreSixtyFourBit) {
  const int64_t total = int64_t{1} << 40;
  TSectorDialog d = Activated(total, 0, total - 1);
  d.EditStartSecChange(u"4294967296");
  d.EditEndSecChange(u"1099511627775");
  EXPECT_EQ(d.GetStartSector(), int64_t{1} << 32);
  EXPECT_EQ(d.GetEndSector(), total - 1);
  EXPECT_EQ(d.EndCaption(), u"End sector (max. 1099511627775)");
}

// With one sector the last sector number is 0, which cannot serve as the divisor for bar
// positions. End 0 equals the start and is refused, which leaves it at 0. A device of no sectors
// must also activate, with its bar at 0.
TEST(SectorDialog, TinyDevicesDoNotDivideByZero) {
  TSectorDialog d = Activated(1, 0, 0);
  d.TrackBarEndSecChanging(100);
  d.EditEndSecChange(u"0");
  EXPECT_EQ(d.GetStartSector(), 0);
  EXPECT_EQ(d.GetEndSector(), 0);
  TSectorDialog empty = Activated(0, 0, 0);
  EXPECT_EQ(empty.EndBarPosition(), 0);
}

// FormActivate is not called here and LowestSector and BytesPerSector keep their initial values.
// The blocks end each ScriptedPrompts before the next Execute, so the last call finds no sink.
TEST(SectorDialog, ExecuteThroughPromptWindow) {
  TSectorDialog d;
  d.TotalSectors = 10001;
  d.HighestSector = 10000;
  d.InfoText = u"Select the sector range";
  {
    ScriptedPrompts prompts;
    prompts.AnswerSectorRange(u"63", u"2000");
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(prompts.asked()[0].text, u"Select the sector range");
    EXPECT_EQ(d.GetStartSector(), 63);
    EXPECT_EQ(d.GetEndSector(), 2000);
  }
  {
    ScriptedPrompts prompts;
    prompts.AnswerCancel(PromptKind::SectorRange);
    EXPECT_FALSE(d.Execute());
  }
  EXPECT_FALSE(d.Execute());  // no prompt window
}

}  // namespace
