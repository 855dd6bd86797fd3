// Collects the log lines and message boxes that the code under test raises.
#pragma once

#include <string>
#include <vector>

#include "core/debugbox.h"
#include "core/msgbox.h"
#include "core/textconv.h"

namespace rawscantest {

class LogCapture : public IDebugBoxWindow, public IMessageBox {
 public:
  LogCapture() {
    box_.SetWindow(this);
    DebugBox = &box_;
    DebugLevel = 3;
    MessageBoxSink = this;
  }
  ~LogCapture() override {
    DebugBox = nullptr;
    MessageBoxSink = nullptr;
  }

  void AddLine(const std::string& line) override { lines.push_back(line); }
  void SetCaption(const std::string&) override {}
  void SetSize(int, int) override {}
  void MoveToCorner(TPositions) override {}
  void SetShown(bool) override {}

  int Show(const std::u16string& text, const std::u16string&, MsgKind, unsigned) override {
    boxes.push_back(Utf16ToUtf8(text));
    return mrOk;
  }

  // True when a log line contains text.
  bool Logged(const std::string& text) const {
    for (const auto& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  std::vector<std::string> lines;
  std::vector<std::string> boxes;

 private:
  TDebugBox box_;
};

}  // namespace rawscantest
