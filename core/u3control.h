// The U3 control block: a 264-byte shared memory block and an event (a
// named semaphore) that `recovery` publishes at every start for a U3 host
// running under the same user. The program itself never reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/namedobjects.h"

// The application id the program publishes its block under.
inline constexpr const char* kU3ApplicationId = "QZT_ZQV";

// The block's layout (little-endian, zero elsewhere).
inline constexpr size_t kU3ControlBlockSize = 264;
inline constexpr size_t kU3IdOffset = 0;
inline constexpr size_t kU3IdMaxSize = 128;  // zero-terminated
inline constexpr size_t kU3FlagOffset = 128;  // the byte 1
inline constexpr size_t kU3ProcessIdOffset = 132;
inline constexpr size_t kU3MarkerOffset = 136;
// The marker word: five lower-case letters, zero-terminated.
inline constexpr char kU3MarkerWord[] = "zqvub";

// Writes the id (cut to 127 bytes), the byte 1, the process id and the
// marker into a block of kU3ControlBlockSize bytes; other bytes stay as
// they are.
void FillU3ControlBlock(uint8_t* block, const std::string& id, uint32_t processId);

class TU3AppControl {
 public:
  // Creates the block id + "_MEM" and the event id + "_EVENT" (not
  // signalled); with fill, writes the block's content for this process.
  // Returns true when both exist. A failing step shows its message box
  // ("error creating shared memory object", "error creating map view for
  // shared memory object", "error creating event object", caption "error")
  // and returns false, keeping what was made before it.
  bool Create(const std::string& id, bool fill);
  // Removes the block and the event.
  void Release();

  const SharedMemoryBlock& Memory() const { return memory_; }
  const NamedSemaphore& Event() const { return event_; }

 private:
  SharedMemoryBlock memory_;
  NamedSemaphore event_;
};

// The program's control block: created once at start-up, released at
// shutdown. Returns Create's result.
bool CreateU3AppControl(const std::string& id, bool fill);
void FreeU3AppControl();
