// The prompts and message boxes of the developer tools (rprobe, uishots):
// answered without a user. Read errors are ignored (or abort the read),
// every question is answered No, and the texts of message boxes go to
// standard error after the tool's name.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/msgbox.h"
#include "core/prompts.h"
#include "core/textconv.h"
#include "engine/devices/deviceoptions.h"

class AutoAnswers : public IEnginePrompts, public IMessageBox {
 public:
  explicit AutoAnswers(bool abortErrors, const char* tool = "rprobe") : abort_(abortErrors), tool_(tool) {}
  int RetryAbortIgnore(const std::u16string&, const std::u16string&) override { return abort_ ? raAbort : raIgnoreAll; }
  bool InputNumber(const std::u16string&, const std::u16string&, std::u16string&) override { return false; }
  bool SelectFATCopy(const std::vector<std::u16string>&, int&) override { return false; }
  bool SelectDestination(const std::u16string&, const std::string&, const std::string&, std::string&) override {
    return false;
  }
  bool SelectSectorRange(TSectorDialog&) override { return false; }
  bool SelectClusterRange(TClusterDialog&) override { return false; }
  int Show(const std::u16string& text, const std::u16string&, MsgKind, unsigned buttons) override {
    std::fprintf(stderr, "%s: %s\n", tool_, Utf16ToUtf8(text).c_str());
    if (buttons & mbNo) return mrNo;
    return (buttons & mbOK) ? mrOk : mrCancel;
  }

 private:
  bool abort_;
  const char* tool_;
};

// For the life of the scope the tool's answers stand in for the prompts and
// message boxes, and read errors are ignored (or abort the read).
class ToolAnswersScope {
 public:
  explicit ToolAnswersScope(bool abortErrors) : answers_(abortErrors) {
    PromptSink = &answers_;
    MessageBoxSink = &answers_;
    options_.ignoreAllErrors = !abortErrors;
    SetDeviceOptions(&options_);
  }
  ~ToolAnswersScope() {
    SetDeviceOptions(nullptr);
    PromptSink = nullptr;
    MessageBoxSink = nullptr;
  }
  ToolAnswersScope(const ToolAnswersScope&) = delete;
  ToolAnswersScope& operator=(const ToolAnswersScope&) = delete;

 private:
  AutoAnswers answers_;
  TDeviceOptionValues options_;
};
