// The values the item properties dialog shows and edits for a found item:
// its name and size and, by the item's class, where its data lies (FAT first
// cluster, NTFS cluster and MFT entry, raw start sector).
#pragma once

#include <cstdint>
#include <limits>
#include <string>

class TCustomItem;

struct TItemProperties {
  std::u16string Name;
  int64_t Size = 0;
  int64_t Cluster = 0;
  int64_t MFTIndex = 0;
  int64_t MFTSector = 0;
  int64_t RawSector = 0;
  // Which of the position fields the dialog shows.
  bool ShowCluster = false;
  bool ShowMFT = false;
  bool ShowRawSector = false;
  // The largest value each number field takes; a field never takes a
  // negative value.
  int64_t ClusterMax = std::numeric_limits<uint32_t>::max();
  static constexpr int64_t kMFTIndexMax = (int64_t{1} << 48) - 1;
  static constexpr int64_t kNumberMax = std::numeric_limits<int64_t>::max();
};

// Fills p from item. False when items of its class have no properties dialog
// (CD files and folders, the raw drive's folders); p is then unchanged.
bool ReadItemProperties(TCustomItem& item, TItemProperties& p);
// Gives item the values of p that differ from what ReadItemProperties reads
// now: the name (SetName), a file's size, and the position fields of its
// class. The caller refreshes the item's display.
void WriteItemProperties(TCustomItem& item, const TItemProperties& p);
