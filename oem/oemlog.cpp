/*
 * Holds one borrowed log object and one level for the whole library and passes both to
 * RecordLogLine with every line.
 */
#include "oem/oemlog.h"

#include "core/debugbox.h"

namespace {

// Nothing is recorded until the after-load hook sets both.
TDebugBox* target = nullptr;
int level = 0;

}  // namespace

void SetOemLogTarget(TDebugBox* box, int newLevel) {
  target = box;
  level = newLevel;
}

TDebugBox* OemLogTarget() { return target; }

// Differs from DebugOutputTimed only in the last argument, false here and true there.
void DebugOutput(const std::string& text, uint8_t lineLevel) { RecordLogLine(target, level, text, lineLevel, false); }

void DebugOutputTimed(const std::string& text, uint8_t lineLevel) {
  RecordLogLine(target, level, text, lineLevel, true);
}

void DebugException(const std::string& where, const std::exception& e, uint8_t lineLevel, const char* tag) {
  DebugOutputTimed(ExceptionLogText(where, e, tag), lineLevel);
}
