// Collects the activity-log lines written while it lives.
#pragma once

#include <string>
#include <vector>

#include "postvane/activitylog.h"

namespace postvane_test {

class LogCapture : public ActivityLogSink {
 public:
  LogCapture() { SetActivityLogSink(this); }
  ~LogCapture() override { SetActivityLogSink(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  void AddEntry(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

}  // namespace postvane_test
