/*
 * Checks the debug box: a TDebugBoxWindow lists log lines, and a TDebugBox given that window
 * shows, sizes and places it. Lines arrive through DebugOutput, which reaches the box by the
 * global DebugBox pointer, or directly through AddLine. The tests read them back from the list
 * view's model and selection, after a processEvents call that lets pending events run.
 */
#include "ui/debugboxwindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QListView>
#include <QScreen>

namespace {

QListView* ListOf(TDebugBoxWindow& w) { return w.findChild<QListView*>(); }

QStringList Lines(TDebugBoxWindow& w) {
  QStringList out;
  QAbstractItemModel* m = ListOf(w)->model();
  for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, 0).data().toString();
  return out;
}

// -1 stands for no selection as well as for several selected lines, so a match with a row number
// also proves that exactly one line is selected.
int SelectedRow(TDebugBoxWindow& w) {
  QModelIndexList sel = ListOf(w)->selectionModel()->selectedIndexes();
  return sel.size() == 1 ? sel[0].row() : -1;
}

TEST(DebugBoxWindow, LoggedLinesAppearWithTheLastSelected) {
  TDebugBoxWindow window;
  TDebugBox box;
  box.SetWindow(&window);
  DebugBox = &box;
  DebugOutput("first", 1);
  DebugOutput("zweite Zeile äö", 1);
  DebugOutput("third", 2);
  // The global points at a local object, so it is cleared before box goes out of scope.
  DebugBox = nullptr;
  QCoreApplication::processEvents();
  EXPECT_EQ(Lines(window), (QStringList{"first", "zweite Zeile äö", "third"}));
  EXPECT_EQ(SelectedRow(window), 2);
  EXPECT_EQ(ListOf(window)->currentIndex().row(), 2);
}

TEST(DebugBoxWindow, KeepsOnlyTheNewestLines) {
  TDebugBoxWindow window(5);
  // Twelve lines go into a window made for five: 0 to 6 drop out and 7 to 11 stay. The selected
  // row is then 4, its place in the list, although the line there is number 11.
  for (int i = 0; i < 12; ++i) window.AddLine("line " + std::to_string(i));
  QCoreApplication::processEvents();
  EXPECT_EQ(Lines(window), (QStringList{"line 7", "line 8", "line 9", "line 10", "line 11"}));
  EXPECT_EQ(SelectedRow(window), 4);
}

TEST(DebugBoxWindow, VisibleShowsAndHidesWithSizeAndCaption) {
  TDebugBoxWindow window;
  TDebugBox box;
  box.SetWindow(&window);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), "Debug Box");
  box.SetVisible(true);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.size(), QSize(250, 200));
  EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  window.AddLine("shown 1");
  window.AddLine("shown 2");
  QCoreApplication::processEvents();
  EXPECT_EQ(SelectedRow(window), 1);
  box.SetVisible(false);
  EXPECT_FALSE(window.isVisible());
}

TEST(DebugBoxWindow, CornerPositionsOnTheAvailableArea) {
  TDebugBoxWindow window;
  TDebugBox box;
  box.SetWindow(&window);
  box.SetWidth(300);
  box.SetHeight(120);
  box.SetVisible(true);
  ASSERT_NE(window.screen(), nullptr);
  const QRect area = window.screen()->availableGeometry();
  struct Case { TPositions position; QPoint corner; } cases[] = {
      {poTopLeft, area.topLeft()},
      {poBottomLeft, area.bottomLeft()},
      {poTopRight, area.topRight()},
      {poBottomRight, area.bottomRight()},
  };
  for (const auto& c : cases) {
    box.SetPosition(c.position);
    // The outer frame has to meet the corner; size() leaves the frame out and must stay 300 by 120
    // through each move.
    const QRect frame = window.frameGeometry();
    QPoint got = c.position == poTopLeft     ? frame.topLeft()
                 : c.position == poBottomLeft ? frame.bottomLeft()
                 : c.position == poTopRight   ? frame.topRight()
                                              : frame.bottomRight();
    EXPECT_EQ(got, c.corner) << "position " << c.position;
    EXPECT_EQ(window.size(), QSize(300, 120));
  }
}

}  // namespace
