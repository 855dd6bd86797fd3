// The process-wide log state and the global log routines. Kept apart from
// the TDebugBox class, so that a library that writes into the program's log
// object can carry the class without a second copy of this state.
#include "core/debugbox.h"

TDebugBox* DebugBox = nullptr;
int DebugLevel = 3;

void DebugOutput(const std::string& text, uint8_t level) { RecordLogLine(DebugBox, DebugLevel, text, level, false); }

void DebugOutputTimed(const std::string& text, uint8_t level) {
  RecordLogLine(DebugBox, DebugLevel, text, level, true);
}

void DebugException(const std::string& where, const std::exception& e, uint8_t level, const char* tag) {
  DebugOutputTimed(ExceptionLogText(where, e, tag), level);
}
