/*
 * Reads the four entries of a partition table, hands its usable data partitions to the visitor,
 * then recurses into its extended entries. Table sectors and partition starts seen so far are kept
 * for the life of the walk object, so a table that links back to an earlier one ends that branch
 * and a repeated start is reported once. A depth limit bounds the recursion as well.
 */
#include "engine/detect/partitionwalk.h"

#include <algorithm>
#include <vector>

#include "core/debugbox.h"
#include "core/strformat.h"
#include "engine/detect/volumekind.h"
#include "engine/devices/device.h"

namespace {

constexpr size_t kTableOffset = 446;
constexpr size_t kEntrySize = 16;
constexpr int kEntries = 4;
constexpr size_t kMinTableBuffer = 2048;

uint32_t Le32(const uint8_t* p) {
  // Each byte is widened first, since shifting a promoted int left by 24 could reach the sign bit.
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

void Log(const std::string& text, uint8_t level = 1) { DebugOutput("TDriveList.DetectPartitions: " + text, level); }

long long LL(int64_t v) { return static_cast<long long>(v); }

}  // namespace

TPartitionEntry ReadPartitionEntry(const uint8_t* table, int index) {
  // For index 1 the entry begins at 446 + 16 = 462, with its type at 466, start at 470 and count
  // at 474.
  const uint8_t* e = table + kTableOffset + static_cast<size_t>(index) * kEntrySize;
  return {e[4], Le32(e + 8), Le32(e + 12)};
}

bool TPartitionWalk::OnDevice(int64_t first, int64_t count) const {
  // Comparing count with the sectors left after first avoids the overflow that first + count could
  // cause.
  return first >= 0 && count > 0 && first < device_.TotalSec && count <= device_.TotalSec - first;
}

void TPartitionWalk::Walk(int64_t sector, int64_t extendedBase, int depth) {
  if (depth > kMaxPartitionDepth) {
    Log(StrFormat("Error! reclevel > %d (damaged partition table)", kMaxPartitionDepth));
    return;
  }
  if (!OnDevice(sector, 1)) {
    Log(StrFormat("Error! partition table at sector %lld lies outside the device (%lld sectors)", LL(sector),
                  LL(device_.TotalSec)));
    return;
  }
  // Recorded before the read and the recursion, so a table pointing to itself is caught on the
  // next call.
  if (!tables_.insert(sector).second) {
    Log(StrFormat("Error! partition table at sector %lld is listed twice (damaged partition table)", LL(sector)));
    return;
  }
  if (device_.BytesPerSector < 512) return;
  std::vector<uint8_t> buffer(std::max<size_t>(kMinTableBuffer, device_.BytesPerSector));
  if (!device_.ReadSec(1, buffer.data(), false, sector)) {
    Log(StrFormat("Error! partition table at sector %lld cannot be read", LL(sector)));
    return;
  }
  TPartitionEntry entries[kEntries];
  for (int i = 0; i < kEntries; ++i) entries[i] = ReadPartitionEntry(buffer.data(), i);

  for (int i = 0; i < kEntries; ++i) {
    const TPartitionEntry& e = entries[i];
    if (VolumeKindOfPartitionType(e.Type) == TVolumeKind::Unknown) continue;
    const int64_t start = sector + e.Start;
    int64_t sectors = e.Sectors;
    if (!OnDevice(start, 1) || sectors == 0) {
      Log(
          StrFormat("partition of type 0x%02X at sector %lld (%lld sectors) lies outside the device (%lld sectors); "
                    "skipped",
                    e.Type, LL(start), LL(e.Sectors), LL(device_.TotalSec)));
      continue;
    }
    // A length past the device's end is cut there: the volume may still be
    // whole (its own boot sector tells when it is mounted).
    if (!OnDevice(start, sectors)) {
      // On a device of 1000 sectors, a start of 900 with 200 sectors is cut to 100.
      sectors = device_.TotalSec - start;
      Log(StrFormat("partition of type 0x%02X at sector %lld (%lld sectors) runs past the end of the device (%lld "
                    "sectors); cut to %lld sectors",
                    e.Type, LL(start), LL(e.Sectors), LL(device_.TotalSec), LL(sectors)));
    }
    if (!starts_.insert(start).second) {
      Log(StrFormat("partition at sector %lld is listed twice; skipped", LL(start)));
      continue;
    }
    visit_({e.Type, start, sectors, sector, depth});
  }

  for (int i = 0; i < kEntries; ++i) {
    const TPartitionEntry& e = entries[i];
    if (!IsExtendedPartitionType(e.Type)) continue;
    // Data entries count from their own table, but links count from the first extended partition.
    // With base 1000, a link of 900 in the table at 1500 leads to 1900, not 2400.
    if (extendedBase != 0)
      Walk(extendedBase + e.Start, extendedBase, depth + 1);
    else
      Walk(e.Start, e.Start, depth + 1);
  }
}
