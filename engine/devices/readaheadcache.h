// The process-wide read-ahead cache of the sector reads: four slots of
// 1 MiB, each holding a run of one device's sectors, with an age that rises
// on every hit and falls on every lookup that misses it. The slots are
// allocated once at start-up and never per read.
#pragma once

#include <cstdint>

#include "platform/pagebuffer.h"

class TDevice;

struct TReadAheadSlot {
  const TDevice* Device = nullptr;  // whose sectors the slot holds, or none
  uint8_t Age = 0;                  // 0 to 15
  int64_t First = 0;                // the sectors held
  int64_t Last = -1;
  uint32_t BytesPerSector = 0;      // the sector size the slot was filled with
  uint8_t* Data = nullptr;          // kSlotBytes of sector data (page-aligned)
};

class TReadAheadCache {
 public:
  static constexpr int kSlots = 4;
  static constexpr uint32_t kSlotBytes = 1u << 20;
  static constexpr uint8_t kMaxAge = 15;

  // Allocates the slots' data; a failed allocation leaves the cache unable
  // to hold anything (every lookup misses and no slot can be filled).
  TReadAheadCache();
  TReadAheadCache(const TReadAheadCache&) = delete;
  TReadAheadCache& operator=(const TReadAheadCache&) = delete;

  bool Allocated() const { return !data_.Empty(); }

  // Looks sector of device up: the first slot that holds it (filled with
  // the same sector size) is the hit and
  // grows one older (up to 15); every other slot grows one younger (down to
  // 0). On a hit copies the sectors from sector to the end of the slot or
  // count sectors, whichever comes first, into out and returns how many; on
  // a miss returns 0.
  uint32_t Lookup(const TDevice* device, int64_t sector, uint32_t count, uint32_t bytesPerSector, uint8_t* out);

  // The slot to refill: the one with the lowest age, the first of equals.
  // It is emptied before it is returned; nullptr when the cache is not
  // allocated.
  TReadAheadSlot* Victim();
  // Marks slot as holding sectors [first, first + count - 1] of device, of
  // bytesPerSector bytes each, age 15. count x bytesPerSector must not
  // exceed kSlotBytes.
  static void Fill(TReadAheadSlot& slot, const TDevice* device, int64_t first, uint32_t count, uint32_t bytesPerSector);

  // Empties every slot of device (device none, age 0).
  void Release(const TDevice* device);
  // Empties every slot.
  void Clear();

  const TReadAheadSlot& Slot(int index) const { return slots_[index]; }

 private:
  TReadAheadSlot slots_[kSlots];
  PageBuffer data_;
};

// The cache of the program.
extern TReadAheadCache ReadAheadCache;
// The global switch of the cache, set by the main window from the option
// EnableCache; off until then.
extern bool ReadAheadCacheEnabled;
