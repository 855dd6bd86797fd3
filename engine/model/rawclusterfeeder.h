// Hands the clusters of a lost-data search to the raw signature analyser.
// Files start at clusters, so signatures are matched at a cluster's first
// sector only; the other sectors follow in order, so the end of an open
// file and MP3 and MPEG runs are seen inside the cluster. The search skips
// the clusters in use, so the clusters it hands on are not always
// neighbours: where one does not follow the one before, the analyser's
// frame and pack chains are ended, so no MP3 or MPEG run is joined across
// data that belongs to other files.
#pragma once

#include <cstdint>

class TClusterBlockReader;
class TDevice;
class TRawAnalyser;

class TRawClusterFeeder {
 public:
  TRawClusterFeeder(TRawAnalyser& raw, TDevice* device, uint32_t sectorsPerCluster, uint32_t bytesPerSector)
      : raw_(raw),
        device_(device),
        sectorsPerCluster_(sectorsPerCluster ? sectorsPerCluster : 1),
        bytesPerSector_(bytesPerSector ? bytesPerSector : 512) {}

  // Analyses cluster, whose first sector is sector; length bytes are
  // readable from data (the cluster and what follows it in the block).
  void Feed(int64_t cluster, int64_t sector, const uint8_t* data, uint32_t length);
  // Feeds a cluster the reader holds; nothing for one it does not hold.
  void Feed(const TClusterBlockReader& reader, int64_t cluster);
  // Files the analyser has found through this feeder.
  int64_t FilesFound() const { return filesFound_; }

 private:
  TRawAnalyser& raw_;
  TDevice* device_;
  uint32_t sectorsPerCluster_;
  uint32_t bytesPerSector_;
  int64_t lastCluster_ = -1;
  int64_t lastEndSector_ = 0;
  int64_t filesFound_ = 0;
};
