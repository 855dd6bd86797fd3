// A message-box implementation for tests: records every box and answers
// with a preset result.
#pragma once

#include <string>
#include <vector>

#include "core/msgbox.h"
#include "core/textconv.h"

namespace testsupport {

struct ShownBox {
  std::string text;
  std::string caption;
  MsgKind kind;
  unsigned buttons = 0;
};

class RecordingMessageBox : public IMessageBox {
 public:
  // Registers itself as the program's message boxes until destroyed.
  RecordingMessageBox() : previous_(MessageBoxSink) { MessageBoxSink = this; }
  ~RecordingMessageBox() override { MessageBoxSink = previous_; }
  RecordingMessageBox(const RecordingMessageBox&) = delete;
  RecordingMessageBox& operator=(const RecordingMessageBox&) = delete;

  int Show(const std::u16string& text, const std::u16string& caption, MsgKind kind, unsigned buttons) override {
    boxes.push_back({Utf16ToUtf8(text), Utf16ToUtf8(caption), kind, buttons});
    return answer;
  }

  std::vector<ShownBox> boxes;
  int answer = mrOk;

 private:
  IMessageBox* previous_;
};

}  // namespace testsupport
