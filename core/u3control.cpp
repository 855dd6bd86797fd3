/*
 * Publishes the U3 control block through one file-wide object. The memory is created, mapped and
 * filled before the event is made, so once the event exists the content is in place.
 */
#include "core/u3control.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "core/msgbox.h"

namespace {

TU3AppControl programControl;

bool Fail(const char16_t* text) {
  ShowMessageBox(text, u"error", MsgKind::Error, mbOK);
  return false;
}

}  // namespace

void FillU3ControlBlock(uint8_t* block, const std::string& id, uint32_t processId) {
  // Leaves room for the terminator: of a 200-byte id 127 bytes are copied and the zero goes to
  // offset 127, just before the flag.
  const size_t idLength = std::min(id.size(), kU3IdMaxSize - 1);
  std::memcpy(block + kU3IdOffset, id.data(), idLength);
  block[kU3IdOffset + idLength] = 0;
  block[kU3FlagOffset] = 1;
  // Lowest byte first on any machine: 0x1234 is stored as 34 12 00 00.
  for (int i = 0; i < 4; ++i) block[kU3ProcessIdOffset + i] = static_cast<uint8_t>(processId >> (8 * i));
  std::memcpy(block + kU3MarkerOffset, kU3MarkerWord, sizeof kU3MarkerWord);
}

bool TU3AppControl::Create(const std::string& id, bool fill) {
  Release();
  if (memory_.Create(id + "_MEM", kU3ControlBlockSize) != 0) return Fail(u"error creating shared memory object");
  if (memory_.Map() != 0) return Fail(u"error creating map view for shared memory object");
  if (fill) FillU3ControlBlock(memory_.Data(), id, static_cast<uint32_t>(getpid()));
  if (event_.Create(id + "_EVENT", 0) != 0) return Fail(u"error creating event object");
  return true;
}

void TU3AppControl::Release() {
  event_.Release();
  memory_.Release();
}

bool CreateU3AppControl(const std::string& id, bool fill) { return programControl.Create(id, fill); }

void FreeU3AppControl() { programControl.Release(); }
