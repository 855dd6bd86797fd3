// Records the log lines written while it lives (it is the process-wide log
// for that time, at level 3), for tests that check what code logs.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "core/debugbox.h"

namespace testsupport {

class LogCapture : public IDebugBoxWindow {
 public:
  LogCapture() : previousBox_(DebugBox), previousLevel_(DebugLevel) {
    box_.SetWindow(this);
    DebugBox = &box_;
    DebugLevel = 3;
  }
  ~LogCapture() override {
    DebugBox = previousBox_;
    DebugLevel = previousLevel_;
    box_.SetWindow(nullptr);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  void AddLine(const std::string& line) override { lines.push_back(line); }
  void SetCaption(const std::string&) override {}
  void SetSize(int, int) override {}
  void MoveToCorner(TPositions) override {}
  void SetShown(bool) override {}

  // The number of lines that contain text.
  int Count(const std::string& text) const {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }

  std::vector<std::string> lines;

 private:
  TDebugBox box_;
  TDebugBox* previousBox_;
  int previousLevel_;
};

}  // namespace testsupport
