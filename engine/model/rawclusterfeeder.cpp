/*
 * Passes clusters to the analyser one at a time and remembers where the last one ended, so the
 * next call can tell a neighbour from a jump.
 */
#include "engine/model/rawclusterfeeder.h"

#include "engine/model/clusterblockreader.h"
#include "engine/rawscan/rawanalyser.h"

void TRawClusterFeeder::Feed(int64_t cluster, int64_t sector, const uint8_t* data, uint32_t length) {
  if (!data || length == 0) return;
  if (lastCluster_ >= 0 && cluster != lastCluster_ + 1) raw_.BreakChains(lastEndSector_);
  const int64_t before = raw_.FilesFound;
  raw_.AnalyseSec(device_, sector, data, length);
  for (uint32_t i = 1; i < sectorsPerCluster_; ++i) {
    const uint64_t at = static_cast<uint64_t>(i) * bytesPerSector_;
    // The readable data may end inside the cluster: with 1000 bytes and 512-byte sectors, sector 1
    // gets 488 bytes and sector 2 is not reached.
    if (at >= length) break;
    raw_.AnalyseFollowingSec(device_, sector + i, data + at, static_cast<uint32_t>(length - at));
  }
  filesFound_ += raw_.FilesFound - before;
  lastCluster_ = cluster;
  lastEndSector_ = sector + sectorsPerCluster_;
}

void TRawClusterFeeder::Feed(const TClusterBlockReader& reader, int64_t cluster) {
  if (const uint8_t* data = reader.At(cluster)) Feed(cluster, reader.SectorOf(cluster), data, reader.BytesFrom(cluster));
}
