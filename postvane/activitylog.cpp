/*
 * Keeps one process-wide sink pointer that both log functions read at each call, so a later
 * registration replaces the earlier one.
 */
#include "postvane/activitylog.h"

#include <cstdio>

namespace {

ActivityLogSink* g_sink = nullptr;

}  // namespace

void SetActivityLogSink(ActivityLogSink* sink) { g_sink = sink; }

void LogText(const std::string& text) {
  if (g_sink) {
    g_sink->AddEntry(text);
    return;
  }
  std::fprintf(stderr, "%s\n", text.c_str());
}

void LogProgress(const std::string& text) {
  if (g_sink) g_sink->AddEntry(text);
}
