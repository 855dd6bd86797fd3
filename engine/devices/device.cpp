/*
 * Reads sectors for a device and stores its settings in a session record. ReadSec first copies
 * what the read-ahead cache holds or can be refilled with, then hands the remainder to ReadPieces,
 * which ReadSecUncached calls directly. ReadPieces works through the request, consults and extends
 * BadSectors when CollectBadSectors is set, and leaves the decision about a failed sector to
 * HandleFailedSector. An overridden ReadRaw does the actual transfer. SaveToStream and
 * LoadFromStream must handle the same fields in the same order.
 */
#include "engine/devices/device.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/debugbox.h"
#include "core/numbertext.h"
#include "core/placeholders.h"
#include "core/prompts.h"
#include "core/stream.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "engine/devices/deviceoptions.h"
#include "engine/devices/readaheadcache.h"

namespace {

constexpr uint8_t kFillByte = 0x20;

void WriteDiskGeometry(TStream& s, const DiskGeometryRecord& g) {
  s.WriteU64(static_cast<uint64_t>(g.Cylinders));
  s.WriteU32(g.MediaType);
  s.WriteU32(g.TracksPerCylinder);
  s.WriteU32(g.SectorsPerTrack);
  s.WriteU32(g.BytesPerSector);
}

DiskGeometryRecord ReadDiskGeometry(TStream& s) {
  DiskGeometryRecord g;
  g.Cylinders = static_cast<int64_t>(s.ReadU64());
  g.MediaType = s.ReadU32();
  g.TracksPerCylinder = s.ReadU32();
  g.SectorsPerTrack = s.ReadU32();
  g.BytesPerSector = s.ReadU32();
  return g;
}

// PARTITION_INFORMATION: 28 bytes of fields and 4 bytes of padding.
void WritePartitionInfo(TStream& s, const PartitionInfoRecord& p) {
  s.WriteU64(static_cast<uint64_t>(p.StartingOffset));
  s.WriteU64(static_cast<uint64_t>(p.PartitionLength));
  s.WriteU32(p.HiddenSectors);
  s.WriteU32(p.PartitionNumber);
  s.WriteU8(p.PartitionType);
  s.WriteU8(p.BootIndicator);
  s.WriteU8(p.RecognizedPartition);
  s.WriteU8(p.RewritePartition);
  s.WriteU32(0);
}

PartitionInfoRecord ReadPartitionInfo(TStream& s) {
  PartitionInfoRecord p;
  p.StartingOffset = static_cast<int64_t>(s.ReadU64());
  p.PartitionLength = static_cast<int64_t>(s.ReadU64());
  p.HiddenSectors = s.ReadU32();
  p.PartitionNumber = s.ReadU32();
  p.PartitionType = s.ReadU8();
  p.BootIndicator = s.ReadU8();
  p.RecognizedPartition = s.ReadU8();
  p.RewritePartition = s.ReadU8();
  // The padding is read and dropped, because leaving it would shift whatever follows the record in
  // the stream.
  s.ReadU32();
  return p;
}

}  // namespace

TDevice::TDevice() : CollectBadSectors(DeviceOptions().AddBadSecAutomatically() ? 1 : 0) {}

// The cache looks slots up by device pointer, so they have to go before this address can be reused
// by another device.
TDevice::~TDevice() { ReadAheadCache.Release(this); }

bool TDevice::ReadRaw(uint32_t, void*, int64_t) { return false; }

bool TDevice::DestinationOnSource(const std::string&) const { return false; }

bool TDevice::SetCacheEnabled(bool value) {
  const bool old = CacheEnabled != 0;
  CacheEnabled = value ? 1 : 0;
  return old;
}

void TDevice::ClearBadSectors() { BadSectors.clear(); }

TBadSectorLookup TDevice::FindBadSectorRange(int64_t s, int64_t e) const { return ::FindBadSectorRange(BadSectors, s, e); }

uint32_t TDevice::ReadAheadSectors() const {
  // Zero guards the division and also makes ReadSec bypass the cache. A sector larger than a slot
  // gives 0 as well.
  if (BytesPerSector == 0) return 0;
  return std::min<uint32_t>(ReadAheadCount, TReadAheadCache::kSlotBytes / BytesPerSector);
}

// ---------------------------------------------------------------------------
// Reading

bool TDevice::ReadSec(uint32_t count, void* buffer, bool showErrors, int64_t sector) {
  filled_ = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  if (ReadAheadCacheEnabled && CacheEnabled && ReadAheadSectors() > 0 && count > 0 && sector >= 0 && sector < TotalSec) {
    const uint32_t copied = ReadCached(count, out, sector);
    if (copied == count) return true;
    // Cached sectors form the start of the request, so only the tail is left: with count 8 and 3
    // copied, ReadPieces gets 5 sectors from sector + 3.
    out += size_t{copied} * BytesPerSector;
    sector += copied;
    count -= copied;
  }
  return ReadPieces(count, out, showErrors, sector);
}

bool TDevice::ReadSecUncached(uint32_t count, void* buffer, bool showErrors, int64_t sector) {
  filled_ = 0;
  return ReadPieces(count, static_cast<uint8_t*>(buffer), showErrors, sector);
}

uint32_t TDevice::ReadCached(uint32_t count, uint8_t* buffer, int64_t sector) {
  // Copies the cached start of the request, refills a slot from the first missing sector and looks
  // up again. The result can still be below count, for instance when a known bad range cut the
  // refill short.
  uint32_t copied = ReadAheadCache.Lookup(this, sector, count, BytesPerSector, buffer);
  if (copied == count) return copied;
  // A request at least as long as the read-ahead gains nothing from a slot:
  // it is read straight into the caller's buffer.
  if (count - copied >= ReadAheadSectors() || !RefillSlot(sector + copied)) return copied;
  copied += ReadAheadCache.Lookup(this, sector + copied, count - copied, BytesPerSector,
                                  buffer + size_t{copied} * BytesPerSector);
  return copied;
}

// Fills a slot from sector on with one quiet read of the sectors before the
// next known bad range. A failure leaves the slot empty and marks the area,
// so the requests there are read directly (and only their own sectors can
// fail or prompt).
bool TDevice::RefillSlot(int64_t sector) {
  // The failed area starts as 0 to -1, which holds no sector. Only the latest failure is
  // remembered; a new one replaces it.
  if (sector >= TotalSec || (failedAheadFirst_ <= sector && sector <= failedAheadLast_)) return false;
  int64_t n = std::min<int64_t>(ReadAheadSectors(), TotalSec - sector);
  if (CollectBadSectors) {
    const TBadSectorLookup look = FindBadSectorRange(sector, sector + n - 1);
    // A sector inside a known range is left to ReadPieces, which fills it. Otherwise n stops
    // before the next range, so that the single long read avoids it.
    if (look.skip) return false;
    n = look.count;
  }
  TReadAheadSlot* slot = ReadAheadCache.Victim();
  if (!slot || n <= 0) return false;
  if (!ReadRaw(static_cast<uint32_t>(n), slot->Data, sector)) {
    DebugOutput(StrFormat("TDevice.ReadSec: read-ahead failed LBA %lld, blocks: %lld", static_cast<long long>(sector),
                          static_cast<long long>(n)),
                2);
    failedAheadFirst_ = sector;
    failedAheadLast_ = sector + n - 1;
    return false;
  }
  TReadAheadCache::Fill(*slot, this, sector, static_cast<uint32_t>(n), BytesPerSector);
  return true;
}

void TDevice::Fill(uint8_t* buffer, int64_t sectors) {
  std::memset(buffer, kFillByte, static_cast<size_t>(sectors) * BytesPerSector);
  filled_ += static_cast<uint32_t>(sectors);
}

bool TDevice::ReadPieces(uint32_t count, uint8_t* buffer, bool showErrors, int64_t sector) {
  // The last test keeps sector + count from overflowing in the arithmetic below. A count of 0 at a
  // valid sector passes and returns true without a read.
  if (sector < 0 || sector >= TotalSec || sector > std::numeric_limits<int64_t>::max() - count) {
    DebugOutput(StrFormat("TDevice.ReadSecUncached: Error invalid sector LBA: %lld, count: %u", static_cast<long long>(sector),
                          count),
                1);
    return false;
  }
  // piece caps the next read. It falls to 1 at the first failed read of several sectors and stays
  // there for this request: 128 sectors with one bad one, no known ranges and no retry cost one
  // failed long read and then 128 single reads.
  uint32_t piece = count, left = count;
  bool havePending = false, retry = false, ok = true;
  TBadSectorRange pending;
  auto advance = [&](uint32_t sectors) {
    buffer += size_t{sectors} * BytesPerSector;
    sector += sectors;
    left -= sectors;
  };
  // A step that read (or skipped) its sectors closes the pending range.
  auto succeed = [&](uint32_t sectors) {
    if (CollectBadSectors && havePending) {
      BadSectors.push_back(pending);
      havePending = false;
    }
    advance(sectors);
  };
  while (ok && left > 0) {
    const uint32_t n = std::min(piece, left);
    TBadSectorLookup look;
    look.count = n;
    if (CollectBadSectors) look = FindBadSectorRange(sector, sector + n - 1);
    if (look.skip && !retry) {
      Fill(buffer, look.count);
      succeed(static_cast<uint32_t>(look.count));
      continue;
    }
    // A retry reads its sector even when it has been recorded as bad.
    const uint32_t step = look.skip ? 1 : static_cast<uint32_t>(look.count);
    retry = false;
    if (ReadRaw(step, buffer, sector)) {
      succeed(step);
      continue;
    }
    if (step >= 2) {
      DebugOutput(StrFormat("TDevice.ReadSecUncached: First time read error LBA %lld on device %s, blocks: %u",
                            static_cast<long long>(sector), Utf16ToUtf8(Name).c_str(), step),
                  1);
      // Which sector failed is not known yet, so nothing is recorded or advanced; the loop returns
      // to the same sector with single reads.
      piece = 1;
      continue;
    }
    // Recorded before the prompt, so a sector on which the user aborts is in the list too. A
    // repeated failure after a retry changes nothing, as a listed range or the pending one already
    // holds the sector.
    if (CollectBadSectors) RecordBadSector(BadSectors, look, sector, havePending, pending);
    ok = HandleFailedSector(sector, left, showErrors, retry);
    if (ok && !retry) {
      // Uses advance rather than succeed so that pending stays open and a run grows as one range:
      // if 100 to 102 fail and 103 reads, 100-102 is added at 103.
      Fill(buffer, 1);
      advance(1);
    }
  }
  // Stores a run that reached the end of the request or was cut off by an abort.
  if (CollectBadSectors && havePending) BadSectors.push_back(pending);
  return ok;
}

bool TDevice::HandleFailedSector(int64_t sector, uint32_t left, bool showErrors, bool& retry) {
  IDeviceOptions& options = DeviceOptions();
  // Tested before showErrors, so with either option set even a quiet read goes on past the failed
  // sector, which the caller then fills.
  if (options.IgnoreAllErrors() || options.IgnoreAllBadSec()) return true;
  if (!showErrors) return false;
  const std::u16string message =
      FillPlaceholders(Translate("Error reading sector!\r\nDevice: %s LBA: %d, blocks: %d"),
                       {Name, NumberText(sector), NumberText(left)}) +
      u"\r\n\r\n" + Translate("Abort, Retry or Ignore?");
  switch (RetryAbortIgnoreDlg.Execute(message, Translate("Read error"))) {
    case raRetry:
      retry = true;
      return true;
    case raIgnore:
      return true;
    case raIgnoreAll:
      // The sector gets one more read; if that fails too, the option set here answers at the top
      // without another prompt.
      options.SetIgnoreAllBadSec(true);
      retry = true;
      return true;
    case raRetryAll:
      options.SetRetryAllBadSec(true);
      retry = true;
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Session record

bool TDevice::SaveToStream(TStream& s) {
  // Name is not part of the record. The bad ranges follow their count, so the loader can tell
  // where the fixed-size tables after them begin.
  try {
    s.WriteU8(CacheEnabled);
    s.WriteU8(DeviceFlagA);
    s.WriteU8(CollectBadSectors);
    s.WriteU8(DeviceFlagB);
    s.WriteU8(DeviceType);
    s.WriteU16(Number);
    s.WriteU16(Attr);
    s.WriteU64(static_cast<uint64_t>(TotalSec));
    s.WriteU32(SectorsPerTrack);
    s.WriteU32(Heads);
    s.WriteU32(Cylinders);
    s.WriteU16(BytesPerSector);
    s.WriteU16(InfoFlags);
    s.WriteU8(SlowDevice);
    s.WriteU32(ReadAheadCount);
    s.WriteU32(static_cast<uint32_t>(BadSectors.size()));
    for (const TBadSectorRange& r : BadSectors) {
      s.WriteU64(static_cast<uint64_t>(r.First));
      s.WriteU64(static_cast<uint64_t>(r.Last));
    }
    s.WriteBuffer(TOC, sizeof TOC);
    s.WriteBuffer(FullTOC, sizeof FullTOC);
    WriteDiskGeometry(s, DiskGeometry);
    WritePartitionInfo(s, PartitionInfo);
    return true;
  } catch (const EStreamError& e) {
    DebugException("TDevice.SaveToStream", e);
    return false;
  }
}

bool TDevice::LoadFromStream(TStream& s) {
  // Values go straight into the fields, so a false result can leave the device partly overwritten.
  try {
    CacheEnabled = s.ReadU8();
    DeviceFlagA = s.ReadU8();
    CollectBadSectors = s.ReadU8();
    DeviceFlagB = s.ReadU8();
    DeviceType = static_cast<TDeviceType>(s.ReadU8());
    Number = s.ReadU16();
    Attr = s.ReadU16();
    TotalSec = static_cast<int64_t>(s.ReadU64());
    SectorsPerTrack = s.ReadU32();
    Heads = s.ReadU32();
    Cylinders = s.ReadU32();
    BytesPerSector = s.ReadU16();
    InfoFlags = s.ReadU16();
    SlowDevice = s.ReadU8();
    ReadAheadCount = s.ReadU32();
    const uint32_t ranges = s.ReadU32();
    // Checks the count against the bytes left before the loop, at 16 per range. The product is
    // 64-bit because 0x10000000 * 16 would wrap to 0 in 32 bits.
    if (uint64_t{ranges} * 16 > static_cast<uint64_t>(std::max<int64_t>(0, s.Size() - s.Position()))) {
      DebugOutput(StrFormat("TDevice.LoadFromStream: %u bad-sector ranges do not fit the stream", ranges), 1);
      return false;
    }
    BadSectors.clear();
    for (uint32_t i = 0; i < ranges; ++i) {
      TBadSectorRange r;
      r.First = static_cast<int64_t>(s.ReadU64());
      r.Last = static_cast<int64_t>(s.ReadU64());
      if (r.First < 0 || r.First > r.Last)
        DebugOutput(StrFormat("TDevice.LoadFromStream: bad-sector range %lld-%lld dropped", static_cast<long long>(r.First),
                              static_cast<long long>(r.Last)),
                    1);
      else
        BadSectors.push_back(r);
    }
    s.ReadBuffer(TOC, sizeof TOC);
    s.ReadBuffer(FullTOC, sizeof FullTOC);
    DiskGeometry = ReadDiskGeometry(s);
    PartitionInfo = ReadPartitionInfo(s);
  } catch (const EStreamError& e) {
    DebugException("TDevice.LoadFromStream", e);
    return false;
  }
  if (TotalSec < 0) {
    DebugOutput(StrFormat("TDevice.LoadFromStream: negative sector count %lld taken as 0", static_cast<long long>(TotalSec)), 1);
    TotalSec = 0;
  }
  // Comes after BytesPerSector is loaded, since the limit depends on it; a sector size of 0 turns
  // read-ahead off.
  if (ReadAheadCount != ReadAheadSectors()) {
    DebugOutput(StrFormat("TDevice.LoadFromStream: read-ahead of %u sectors of %u bytes cut to %u", ReadAheadCount,
                          unsigned{BytesPerSector}, ReadAheadSectors()),
                1);
    ReadAheadCount = ReadAheadSectors();
  }
  return true;
}
