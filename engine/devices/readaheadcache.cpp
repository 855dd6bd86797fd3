#include "engine/devices/readaheadcache.h"

#include <algorithm>
#include <cstring>

TReadAheadCache ReadAheadCache;
bool ReadAheadCacheEnabled = false;

TReadAheadCache::TReadAheadCache() {
  if (data_.Allocate(size_t{kSlots} * kSlotBytes) != 0) return;
  for (int i = 0; i < kSlots; ++i) slots_[i].Data = data_.Data() + size_t{kSlotBytes} * static_cast<size_t>(i);
}

uint32_t TReadAheadCache::Lookup(const TDevice* device, int64_t sector, uint32_t count, uint32_t bytesPerSector,
                                 uint8_t* out) {
  uint32_t copied = 0;
  bool hit = false;
  for (TReadAheadSlot& slot : slots_) {
    if (!hit && device && slot.Device == device && slot.BytesPerSector == bytesPerSector && slot.First <= sector &&
        sector <= slot.Last) {
      hit = true;
      if (slot.Age < kMaxAge) ++slot.Age;
      copied = static_cast<uint32_t>(std::min<int64_t>(count, slot.Last - sector + 1));
      std::memcpy(out, slot.Data + static_cast<size_t>(sector - slot.First) * bytesPerSector,
                  size_t{copied} * bytesPerSector);
    } else if (slot.Age > 0) {
      --slot.Age;
    }
  }
  return copied;
}

TReadAheadSlot* TReadAheadCache::Victim() {
  if (!Allocated()) return nullptr;
  TReadAheadSlot* victim = &slots_[0];
  for (TReadAheadSlot& slot : slots_)
    if (slot.Age < victim->Age) victim = &slot;
  victim->Device = nullptr;
  victim->Age = 0;
  return victim;
}

void TReadAheadCache::Fill(TReadAheadSlot& slot, const TDevice* device, int64_t first, uint32_t count,
                           uint32_t bytesPerSector) {
  slot.Device = device;
  slot.BytesPerSector = bytesPerSector;
  slot.Age = kMaxAge;
  slot.First = first;
  slot.Last = first + count - 1;
}

void TReadAheadCache::Release(const TDevice* device) {
  for (TReadAheadSlot& slot : slots_)
    if (slot.Device == device) {
      slot.Device = nullptr;
      slot.Age = 0;
    }
}

void TReadAheadCache::Clear() {
  for (TReadAheadSlot& slot : slots_) {
    slot.Device = nullptr;
    slot.Age = 0;
  }
}
