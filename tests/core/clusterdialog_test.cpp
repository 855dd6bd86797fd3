/*
 * Tests the cluster range dialog in two ways: by calling the activation and bar handlers directly,
 * and by running Execute with scripted answers. Both start from the same FAT range, and the checks
 * cover the texts shown as well as the bounds handed back.
 */
#include "core/clusterdialog.h"

#include <gtest/gtest.h>

#include "tests/support/scriptedprompts.h"

namespace {

using testsupport::PromptKind;
using testsupport::ScriptedPrompts;

// The FAT search's range of a volume with 1000 clusters of 4 KiB.
TClusterDialog FatRange() {
  TClusterDialog d;
  d.StartCluster = 2;
  // FAT numbers its clusters from 2, so the last of 1000 is 1001.
  d.EndCluster = 1001;
  d.BytesPerCluster = 4096;
  return d;
}

TEST(ClusterDialog, ActivationFillsEditsFromTheBars) {
  TClusterDialog d = FatRange();
  // Set by hand because FormActivate is called here without Execute, which works the count out
  // itself: 1001 - 2 + 1 = 1000.
  d.ClusterCount = 1000;
  d.FormActivate();
  EXPECT_EQ(d.StartCaption(), u"Start cluster (min. 2)");
  EXPECT_EQ(d.EndCaption(), u"End cluster (max. 1001)");
  EXPECT_EQ(d.StartText(), u"2");
  EXPECT_EQ(d.EndText(), u"1001");
  // 1000 * 4096 bytes are about 3.9 MB, shown rounded to whole megabytes.
  EXPECT_EQ(d.SizeText(), u"4 MB");
}

TEST(ClusterDialog, BarsSetTheirEditWhileInOrder) {
  TClusterDialog d = FatRange();
  d.ClusterCount = 1000;
  d.FormActivate();
  d.TrackBarStartClusChange(25);  // 2 + round(0.5 * 999), half to even
  EXPECT_EQ(d.StartText(), u"502");
  // 30 of 50 steps give 2 + round(0.6 * 999) = 601. Clusters 502 to 601 are 100, or 409600 bytes,
  // which rounds to 0 MB.
  d.TrackBarEndClusChange(30);
  EXPECT_EQ(d.EndText(), u"601");
  EXPECT_EQ(d.SizeText(), u"0 MB");
  d.TrackBarEndClusChange(20);  // left of the start bar: the edit stays
  EXPECT_EQ(d.EndText(), u"601");
  d.TrackBarStartClusChange(10);  // left of the end bar again: in order
  EXPECT_EQ(d.StartText(), u"202");
}

// A text that doesn't convert to 32 unsigned bits leaves its bound at the caller's value, and the
// order is checked afterwards: "1500" with "x" compares 1500 to the kept 1001 and is refused. A
// refused pair changes neither bound.
TEST(ClusterDialog, OkTakesEachConvertibleEdit) {
  struct Case {
    std::u16string start, end;
    bool ok;
    uint32_t wantStart, wantEnd;
  } cases[] = {
      {u"10", u"500", true, 10, 500},     {u"abc", u"500", true, 2, 500},   {u"10", u"5x", true, 10, 1001},
      {u"", u"", true, 2, 1001},          {u"600", u"500", false, 2, 1001}, {u"1500", u"x", false, 2, 1001},
      {u"7", u"7", true, 7, 7},           {u"-1", u"4294967296", true, 2, 1001},
      {u"0", u"4294967295", true, 0, 4294967295u},
  };
  for (const Case& c : cases) {
    TClusterDialog d = FatRange();
    ScriptedPrompts prompts;
    prompts.AnswerClusterRange(c.start, c.end);
    EXPECT_EQ(d.Execute(), c.ok) << std::string(c.start.begin(), c.start.end()) << ".."
                                 << std::string(c.end.begin(), c.end.end());
    EXPECT_EQ(d.StartCluster, c.wantStart);
    EXPECT_EQ(d.EndCluster, c.wantEnd);
    // The count belongs to the range the caller passed in and does not follow the answer.
    EXPECT_EQ(d.ClusterCount, 1000u);
  }
}

TEST(ClusterDialog, CancelChangesNothing) {
  TClusterDialog d = FatRange();
  ScriptedPrompts prompts;
  prompts.AnswerCancel(PromptKind::ClusterRange);
  EXPECT_FALSE(d.Execute());
  EXPECT_EQ(d.StartCluster, 2u);
  EXPECT_EQ(d.EndCluster, 1001u);
}

TEST(ClusterDialog, EmptyCallerRangeHasNoCount) {
  TClusterDialog d;
  d.StartCluster = 1;
  d.EndCluster = 0;  // an NTFS volume of one cluster
  ScriptedPrompts prompts;
  prompts.AnswerCancel(PromptKind::ClusterRange);
  EXPECT_FALSE(d.Execute());
  // 0 - 1 + 1 gives a count of 0 rather than a huge unsigned number.
  EXPECT_EQ(d.ClusterCount, 0u);
  EXPECT_EQ(d.StartText(), u"1");
}

}  // namespace
