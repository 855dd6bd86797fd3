/*
 * Checks the small helpers of the main window: the reset of the current drive, the tree position
 * test, the nested update guard, the icon mapping and the pump throttle. Fakes stand in for the
 * form, the trees and the clock, so no window is opened and time moves only when a test advances
 * it.
 */
#include "core/mainsurface.h"

#include <gtest/gtest.h>

#include "core/iconmap.h"
#include "core/pumpthrottle.h"
#include "tests/support/fakeclock.h"
#include "tests/support/fakemainform.h"

namespace {

using testsupport::FakeClock;
using testsupport::FakeMainForm;

TEST(MainSurface, ForgetCurrentDriveEmptiesTreesAndReferences) {
  FakeMainForm form;
  ITreeNode* root = form.TreeLeft->AddNode(nullptr);
  form.TreeLeft->AddNode(root);
  form.TreeRight->AddNode(nullptr);
  form.NodeRoot = form.NodeDeleted = form.NodeLost = form.NodeOtherLost = form.NodeSearched = root;
  // The drive and device only have to be non-null here. They borrow the address of a local int and
  // are compared, not used as objects.
  int dummy = 0;
  form.currDrv = reinterpret_cast<TCustomDrive*>(&dummy);
  form.currDev = reinterpret_cast<TDevice*>(&dummy);
  form.ForgetCurrentDrive();
  EXPECT_EQ(form.TreeLeft->TopCount(), 0);
  EXPECT_EQ(form.TreeRight->TopCount(), 0);
  EXPECT_EQ(form.currDrv, nullptr);
  EXPECT_EQ(form.currDev, nullptr);
  for (ITreeNode* n : {form.NodeRoot, form.NodeDeleted, form.NodeLost, form.NodeOtherLost, form.NodeSearched})
    EXPECT_EQ(n, nullptr);
}

TEST(MainSurface, FieldsStartEmpty) {
  FakeMainForm form;
  EXPECT_EQ(form.ViewStyle, 2);
  EXPECT_EQ(form.State, 1);
  EXPECT_EQ(form.ConditionFilter, 15u);
  EXPECT_EQ(form.Options, nullptr);
  EXPECT_EQ(form.DriveList, nullptr);
}

TEST(TreeSink, IsAtOrBelow) {
  FakeMainForm form;
  ITreeNode* root = form.TreeLeft->AddNode(nullptr);
  ITreeNode* deleted = form.TreeLeft->AddNode(nullptr);
  ITreeNode* sub = form.TreeLeft->AddNode(deleted);
  ITreeNode* subsub = form.TreeLeft->AddNode(sub);
  EXPECT_TRUE(IsAtOrBelow(deleted, deleted));
  EXPECT_TRUE(IsAtOrBelow(subsub, deleted));
  EXPECT_FALSE(IsAtOrBelow(root, deleted));
  // The relation has one direction: sub lies below deleted, so the swapped question is false. A
  // null on either side is false too.
  EXPECT_FALSE(IsAtOrBelow(deleted, sub));
  EXPECT_FALSE(IsAtOrBelow(nullptr, deleted));
  EXPECT_FALSE(IsAtOrBelow(sub, nullptr));
}

TEST(TreeSink, UpdateGuardBalances) {
  testsupport::FakeTree tree;
  {
    TTreeUpdate outer(tree);
    TTreeUpdate inner(tree);
    EXPECT_EQ(tree.updateDepth, 2);
  }
  EXPECT_EQ(tree.updateDepth, 0);
}

TEST(IconMap, BuiltInOrSystemIcons) {
  int fileIcon = 40, folderIcon = 41;
  int asks = 0;
  auto shell = [&](bool folder) {
    ++asks;
    return folder ? folderIcon : fileIcon;
  };
  for (int i = 0; i <= 8; ++i) EXPECT_EQ(MapBuiltInIcon(i, false, shell), i);
  EXPECT_EQ(asks, 0);
  // With system icons on, 0 and 1 give the file icon, and 2, 3, 5 and 8 the folder icon. 9 and -1
  // lie outside 0 to 8 and give 0.
  struct Case {
    int index, want;
  } cases[] = {{0, 40}, {1, 40}, {2, 41}, {3, 41}, {5, 41}, {8, 41}, {9, 0}, {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(MapBuiltInIcon(c.index, true, shell), c.want) << c.index;
}

TEST(PumpThrottle, AtMostOncePerInterval) {
  FakeClock clock;
  TPumpThrottle throttle(clock);
  EXPECT_TRUE(throttle.Due());
  EXPECT_FALSE(throttle.Due());
  // The interval is 50: after 49 the throttle is still closed, and one more step opens it. Reset
  // opens it again without any time passing.
  clock.Advance(49);
  EXPECT_FALSE(throttle.Due());
  clock.Advance(1);
  EXPECT_TRUE(throttle.Due());
  throttle.Reset();
  EXPECT_TRUE(throttle.Due());
}

}  // namespace
