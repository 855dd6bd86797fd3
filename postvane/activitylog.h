// The activity log of postvane: the text pane of the main window where the
// readers, the mail model and the search write their progress and error
// lines. The model has no window of its own, so the main window registers a
// sink; without one, lines go to standard error.
#pragma once

#include <string>

class ActivityLogSink {
 public:
  virtual ~ActivityLogSink() = default;
  // Adds one entry; a text with line breaks shows as several lines.
  virtual void AddEntry(const std::string& text) = 0;
};

// Registers the sink that receives every entry (not owned; nullptr detaches).
void SetActivityLogSink(ActivityLogSink* sink);

// Adds text to the activity log as a new entry.
void LogText(const std::string& text);

// Adds a progress line (what a reader is doing, no fault) to the activity
// log; without a sink it is dropped, so that a tool's standard error holds
// only errors.
void LogProgress(const std::string& text);
