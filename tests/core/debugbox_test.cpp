/*
 * Checks the debug log's level filter, file output and window settings. Tests send lines through
 * the global routines, which reach the log that DebugBox points to, and a recording window set on
 * that log keeps what arrives. The fixture ties these together before a test and clears the global
 * pointer afterwards, so no later call reaches a destroyed log. Log files go into a temporary
 * folder and are read back while the log still exists.
 */
#include "core/debugbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/testsupport.h"

namespace {

// Keeps the lines in order and, of the other calls, the latest value, so a test can compare what
// the log asked of its window without a display.
class RecordingWindow : public IDebugBoxWindow {
 public:
  void AddLine(const std::string& line) override { lines.push_back(line); }
  void SetCaption(const std::string& c) override { caption = c; }
  void SetSize(int w, int h) override { width = w; height = h; }
  void MoveToCorner(TPositions p) override { corner = p; }
  void SetShown(bool s) override { shown = s; }
  std::vector<std::string> lines;
  std::string caption;
  int width = 0, height = 0;
  TPositions corner = poTopLeft;
  bool shown = false;
};

class DebugBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DebugBox = &box;
    box.SetWindow(&window);
    DebugLevel = 3;
  }
  void TearDown() override { DebugBox = nullptr; DebugLevel = 3; }
  TDebugBox box;
  RecordingWindow window;
  testsupport::TempDir dir;
};

TEST(DebugBoxGlobal, RoutinesDoNothingWithoutLog) {
  // The fixture is left out here because its SetUp would set DebugBox.
  DebugBox = nullptr;
  DebugLevel = 3;
  DebugOutput("x", 1);
  DebugOutputTimed("x", 1);
  EXPECT_EQ(DebugBox, nullptr) << "no log is made for the lines";
  // Nor are the lines kept for a log set up later.
  TDebugBox box;
  RecordingWindow window;
  box.SetWindow(&window);
  DebugBox = &box;
  DebugOutput("y", 1);
  DebugBox = nullptr;
  EXPECT_EQ(window.lines, std::vector<std::string>{"y"});
}

TEST_F(DebugBoxTest, LevelFilter) {
  // A line is recorded when its level is at most DebugLevel: at 2, L1 and L2 pass and L3 does not;
  // 0 drops all three.
  struct Case { int level; std::vector<int> recorded; } cases[] = {
      {0, {}}, {1, {1}}, {2, {1, 2}}, {3, {1, 2, 3}}, {10, {1, 2, 3}}};
  for (const auto& c : cases) {
    window.lines.clear();
    DebugLevel = c.level;
    for (int l = 1; l <= 3; ++l) DebugOutput("L" + std::to_string(l), static_cast<uint8_t>(l));
    std::vector<std::string> want;
    for (int l : c.recorded) want.push_back("L" + std::to_string(l));
    EXPECT_EQ(window.lines, want) << "level " << c.level;
  }
}

TEST_F(DebugBoxTest, FileHasHeaderAndCrLfLines) {
  std::string path = dir.File("log.txt");
  testsupport::WriteFileText(path, "old content");
  box.CreateDebugFile(path);
  DebugOutput("first", 1);
  DebugOutput("second", 3);
  std::string text = testsupport::ReadFileText(path);
  EXPECT_EQ(text.find("old content"), std::string::npos);
  // rfind from position 0 is a starts-with test, so it also shows that the old content was
  // replaced rather than appended to.
  EXPECT_EQ(text.rfind("\r\n-------------------- NEW SESSION --------------------\r\n", 0), 0u);
  EXPECT_NE(text.find(std::string(60, '-') + "\r\nfirst\r\nsecond\r\n"), std::string::npos);
}

TEST_F(DebugBoxTest, EmptyNameKeepsCurrentFile) {
  std::string path = dir.File("log.txt");
  box.CreateDebugFile(path);
  box.CreateDebugFile("");
  EXPECT_EQ(box.FileName(), path);
  DebugOutput("still here", 1);
  EXPECT_NE(testsupport::ReadFileText(path).find("still here\r\n"), std::string::npos);
}

TEST_F(DebugBoxTest, SecondFileTakesOver) {
  box.CreateDebugFile(dir.File("a.txt"));
  box.CreateDebugFile(dir.File("b.txt"));
  DebugOutput("line", 1);
  EXPECT_EQ(testsupport::ReadFileText(dir.File("a.txt")).find("line\r\n"), std::string::npos);
  EXPECT_NE(testsupport::ReadFileText(dir.File("b.txt")).find("line\r\n"), std::string::npos);
}

TEST_F(DebugBoxTest, UncreatableFileKeepsWindowLogging) {
  // The parent folder does not exist, so no file can be made; the error goes to the window as its
  // last line, and the log stays without a file name.
  box.CreateDebugFile(dir.File("missing-folder/log.txt"));
  EXPECT_TRUE(box.FileName().empty());
  ASSERT_FALSE(window.lines.empty());
  EXPECT_NE(window.lines.back().find("EXCEPTION occured creating debug output file:"), std::string::npos);
  EXPECT_NE(window.lines.back().find("(TDebugbox.Create)"), std::string::npos);
}

TEST_F(DebugBoxTest, SymlinkedLogFileIsRefused) {
  std::string target = dir.File("target.txt");
  testsupport::WriteFileText(target, "keep");
  ASSERT_EQ(symlink(target.c_str(), dir.File("link.txt").c_str()), 0);
  box.CreateDebugFile(dir.File("link.txt"));
  EXPECT_TRUE(box.FileName().empty());
  EXPECT_EQ(testsupport::ReadFileText(target), "keep");
}

TEST_F(DebugBoxTest, TimedLineWithTimeStampCarriesTimeTwice) {
  box.SetTimeStamp(true);
  DebugOutputTimed("msg", 1);
  ASSERT_EQ(window.lines.size(), 1u);
  const std::string& l = window.lines[0];
  // "<time> - msg   <time>"
  size_t dash = l.find(" - msg   ");
  ASSERT_NE(dash, std::string::npos);
  EXPECT_GT(dash, 0u);
  // The searched piece is 9 characters long, so a size above dash + 9 means text follows it, just
  // as dash above 0 means text stands before it.
  EXPECT_GT(l.size(), dash + 9);
}

TEST_F(DebugBoxTest, VisibleAppliesSizeAndCorner) {
  // Size and corner are set before the window is shown and are checked once SetVisible(true) has
  // run.
  box.SetWidth(300);
  box.SetHeight(120);
  box.SetPosition(poBottomLeft);
  box.SetVisible(true);
  EXPECT_TRUE(window.shown);
  EXPECT_EQ(window.width, 300);
  EXPECT_EQ(window.height, 120);
  EXPECT_EQ(window.corner, poBottomLeft);
  box.SetCaption("Log");
  EXPECT_EQ(window.caption, "Log");
}

}  // namespace
